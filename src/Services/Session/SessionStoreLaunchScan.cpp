#include "Services/Session/SessionStoreLaunchScan.h"

#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/FileDescriptor.h"
#include "Extensions/FileMover.h"
#include "Extensions/Storage.h"
#include "Models/SessionEventDecoder.h"
#include "Services/Session/EventTransforms.h"
#include "Services/Session/MarkdownGenerator.h"
#include "Services/Session/SessionStore.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcSessionStore)

namespace SessionStoreLaunchScan {

namespace {

const QLatin1String kTranscriptName("Session.md");

// The bytes of the regular file at path; nothing when it cannot be read or is anything else (a
// FIFO, a device, a link), found without an open that could wait for a writer.
std::optional<QByteArray> readRegularFile(const QString &path)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return file.readAll();
}

// A log's events, those lines that decode; and whether every line did.
struct DecodedLog
{
    QList<SessionEvent> events;
    bool everyLineDecodes = true;

    bool holds(SessionEvent::Kind kind) const
    {
        return std::any_of(events.cbegin(), events.cend(), [kind](const SessionEvent &e) { return e.kind() == kind; });
    }
};

DecodedLog decode(const QByteArray &contents, const SessionEventDecoder &decoder)
{
    DecodedLog log;
    for (const QByteArrayView line : SessionStoreLogReader::splitLines(contents)) {
        try {
            log.events.append(decoder.decode(line));
        } catch (const Error &) {
            log.everyLineDecodes = false; // passed over, as the watcher passes it over
        }
    }
    return log;
}

// The transcript as finalize writes it: the events de-duplicated in the recorded language, with
// the log's path relative to the storage root.
QString transcriptOf(const QList<SessionEvent> &events, const QString &dataPath)
{
    const QList<SessionEvent> shown =
        EventTransforms::deduplicated(events, recordedLanguage(events), EventTransforms::kTranscriptWindow);
    return MarkdownGenerator().generate(shown, dataPath);
}

void removeLeftoverTemporaryFiles(const QString &folder, const QString &target)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        if (!DurableFile::isTemporaryName(name, target))
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        struct stat info = {};
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.constData()) == 0)
            qCInfo(lcSessionStore, "Removed a temporary file left by an interrupted write: %s", path.constData());
    }
}

} // namespace

Result scan(const QString &root, std::stop_token stop, const std::function<void(const QString &log)> &beforeEachLog)
{
    const SessionEventDecoder decoder;
    Result result;
    for (const QString &topic : Storage::sessionDirectories(root + QStringLiteral("/data"))) {
        for (const QString &session : Storage::sessionDirectories(topic)) {
            if (stop.stop_requested())
                return result;
            const QString log = SessionStore::resolveJsonlURL(session);
            if (beforeEachLog)
                beforeEachLog(log);
            const std::optional<QByteArray> contents = readRegularFile(log);
            if (!contents)
                continue; // an unreadable log is not listed
            const DecodedLog decoded = decode(*contents, decoder);
            const bool started = decoded.holds(SessionEvent::Kind::sessionStart);
            const bool ended = decoded.holds(SessionEvent::Kind::sessionEnd);
            if (started && !ended && decoded.everyLineDecodes)
                result.interrupted.append(session);
            const QString sessionPath = QFileInfo(topic).fileName() + QLatin1Char('/') + QFileInfo(session).fileName();
            const QString directory = root + QStringLiteral("/sessions/") + sessionPath;
            if (!started || !ended || !QFileInfo(directory).isDir())
                continue;
            EndedSession found{session, directory, QString()};
            if (!FileMover::itemExists(QDir(directory).filePath(kTranscriptName))) {
                const QString dataPath = QStringLiteral("data/") + sessionPath + QLatin1Char('/') + QDir(session).relativeFilePath(log);
                found.missingTranscript = transcriptOf(decoded.events, dataPath);
            }
            result.ended.append(found);
        }
    }
    return result;
}

void complete(const QList<EndedSession> &sessions, std::stop_token stop)
{
    for (const EndedSession &session : sessions) {
        if (stop.stop_requested())
            return;
        removeLeftoverTemporaryFiles(session.directory, kTranscriptName);
        removeLeftoverTemporaryFiles(QDir(session.directory).filePath(QStringLiteral("images")), QString());
        if (session.missingTranscript.isEmpty())
            continue;
        const QString path = QDir(session.directory).filePath(kTranscriptName);
        try {
            // Never over a Session.md written meanwhile; and into the folder only while it is there.
            if (DurableFile::writeNew(path, session.missingTranscript.toUtf8()))
                qCInfo(lcSessionStore, "Wrote the transcript of a session that ended without it: %s", qPrintable(path));
        } catch (const Error &error) {
            qCWarning(lcSessionStore).noquote() << "The transcript of an ended session could not be written:"
                                                << error.localizedDescription();
        }
    }
}

} // namespace SessionStoreLaunchScan
