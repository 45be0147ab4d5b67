#include "Models/Export/ExportListing.h"

#include "Extensions/Storage.h"

#include <QFile>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <sys/stat.h>

namespace ExportListing {

namespace {

const QString kUnderscore = QStringLiteral("_");

// The text as the characters a user sees (grapheme clusters). Printable ASCII is one character a
// code unit, which spares the boundary finder for the usual folder names.
QStringList userCharacters(const QString &text)
{
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u' ' && c <= u'~'; });
    QStringList characters;
    characters.reserve(text.size());
    if (plain) {
        for (QChar c : text)
            characters.append(QString(c));
        return characters;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

// Splits at "_" into at most three pieces: two that end at an underscore, skipping empty ones,
// and the rest after the second, further underscores included (none when the rest is empty).
QList<QStringList> splitInThree(const QStringList &characters)
{
    QList<QStringList> pieces;
    qsizetype pieceStart = 0;
    qsizetype at = 0;
    for (; at < characters.size() && pieces.size() < 2; ++at) {
        if (characters[at] != kUnderscore)
            continue;
        if (at > pieceStart)
            pieces.append(characters.mid(pieceStart, at - pieceStart));
        pieceStart = at + 1;
    }
    if (pieceStart < characters.size())
        pieces.append(characters.mid(pieceStart));
    return pieces;
}

// The title without the random part: cut before its last underscore when at most four
// characters follow it.
QStringList withoutRandomSuffix(const QStringList &title)
{
    const qsizetype lastUnderscore = title.lastIndexOf(kUnderscore);
    if (lastUnderscore >= 0 && title.size() - lastUnderscore - 1 <= 4)
        return title.mid(0, lastUnderscore);
    return title;
}

// Session.md as a plain file of its own, not a link to one somewhere else.
bool holdsTranscript(const QString &sessionFolder)
{
    struct stat info = {};
    const QByteArray path = QFile::encodeName(sessionFolder + QStringLiteral("/Session.md"));
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QList<ExportTopic> loadTopics(const QString &root)
{
    QList<ExportTopic> topics;
    for (const QString &topicFolder : Storage::sessionDirectories(root + QStringLiteral("/sessions"))) {
        ExportTopic topic;
        topic.name = lastComponent(topicFolder);
        for (const QString &sessionFolder : Storage::sessionDirectories(topicFolder)) {
            if (!holdsTranscript(sessionFolder))
                continue;
            ExportSession session;
            session.id = QUuid::createUuid();
            session.folderName = lastComponent(sessionFolder);
            session.displayName = parseSessionName(session.folderName);
            session.markdownPath = sessionFolder + QStringLiteral("/Session.md");
            session.topicName = topic.name;
            topic.sessions.append(std::move(session));
        }
        if (topic.sessions.isEmpty())
            continue;
        topic.id = QUuid::createUuid();
        topics.append(std::move(topic));
    }
    return topics;
}

QString parseSessionName(const QString &folderName)
{
    const QList<QStringList> pieces = splitInThree(userCharacters(folderName));
    if (pieces.size() < 3)
        return folderName;

    const QString title = withoutRandomSuffix(pieces[2]).join(QString());
    if (!title.isEmpty() && title != QLatin1String("Untitled"))
        return title;

    const QString date = pieces[0].join(QString());
    const QStringList &time = pieces[1];
    if (time.size() != 6)
        return date;
    return date + QLatin1Char(' ') + time[0] + time[1] + QLatin1Char(':') + time[2] + time[3];
}

} // namespace ExportListing
