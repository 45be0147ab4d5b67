#include "Models/StorageRootMover.h"

#include "Extensions/Error.h"
#include "Extensions/FileMover.h"
#include "Extensions/Storage.h"
#include "Extensions/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <cerrno>

namespace {

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().filePath(path));
}

QString quotedList(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted << QStringLiteral("“%1”").arg(item);
    return quoted.join(QStringLiteral(", "));
}

// The error texts of the file system end without a full stop; a sentence follows them here.
QString asSentence(const QString &text)
{
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

// A folder cannot move into itself: a new root inside the current root's "sessions" or "data"
// folder would have to. Any other new root, also one that contains the current root or lies
// beside those folders inside it, takes them by a plain move.
std::optional<QString> nestingRefusal(const QString &oldRoot, const QString &newRoot)
{
    for (const QString &name : {QStringLiteral("sessions"), QStringLiteral("data")}) {
        const QString folder = oldRoot + QLatin1Char('/') + name;
        if (FileMover::liesInside(newRoot, folder))
            return QCoreApplication::translate("L", "The new storage folder “%1” lies inside “%2”, which would "
                                                    "have to move into itself. Choose a folder outside it.")
                .arg(newRoot, folder);
    }
    return std::nullopt;
}

struct Move
{
    QString from;
    QString to;
};

// What one change has done so far.
struct Progress
{
    QList<Move> moves;
    QStringList leftBehind; // relative to the old root, e.g. "sessions/Work"
    QStringList notRemoved; // the same, for copies whose original could not be removed
};

void moveItem(const QString &from, const QString &to, const QString &shownName, Progress &progress)
{
    try {
        const FileMover::Outcome outcome = FileMover::move(from, to);
        progress.moves.append({from, to});
        if (!outcome.originalRemoved)
            progress.notRemoved << shownName;
    } catch (const Error &error) {
        // Something appeared at the target since it was looked at: it stays, like any other clash.
        if (error.code() != EEXIST || !FileMover::itemExists(to))
            throw;
        progress.leftBehind << shownName;
    }
}

void moveFolder(const QString &oldRoot, const QString &newRoot, const QString &name, Progress &progress)
{
    const QString source = oldRoot + QLatin1Char('/') + name;
    const QString target = newRoot + QLatin1Char('/') + name;
    if (!FileMover::itemExists(source))
        return;
    if (!FileMover::itemExists(target)) {
        moveItem(source, target, name, progress);
        return;
    }
    // Merge: only the first level, so a topic whose name the new root already has stays whole.
    const QStringList entries = FileMover::entryNames(source);
    Storage::ensureDirectoryExists(target);
    for (const QString &entry : entries) {
        const QString shownName = name + QLatin1Char('/') + entry;
        if (FileMover::itemExists(target + QLatin1Char('/') + entry))
            progress.leftBehind << shownName;
        else
            moveItem(source + QLatin1Char('/') + entry, target + QLatin1Char('/') + entry, shownName, progress);
    }
}

QString rollBack(const QString &failure, const QString &oldRoot, const Progress &progress)
{
    QStringList stranded;
    for (auto move = progress.moves.crbegin(); move != progress.moves.crend(); ++move) {
        try {
            FileMover::move(move->to, move->from);
        } catch (const Error &) {
            stranded << QStringLiteral("“%1” (from “%2”)").arg(move->to, move->from);
        }
    }
    if (stranded.isEmpty())
        return asSentence(failure) + QStringLiteral(" Nothing was moved; the storage folder is still “%1”.").arg(oldRoot);
    return asSentence(failure)
        + QStringLiteral(" These items could not be moved back and are in the new folder: %1. "
                         "The storage folder is still “%2”.").arg(stranded.join(QStringLiteral(", ")), oldRoot);
}

bool storeRoot(const QString &root)
{
    const auto defaults = userDefaults();
    defaults->setValue(QStringLiteral("storageRoot"), root);
    defaults->sync();
    return defaults->status() == QSettings::NoError;
}

QString report(const QString &oldRoot, const QString &newRoot, const Progress &progress)
{
    QStringList sentences;
    if (!progress.leftBehind.isEmpty())
        sentences << QStringLiteral("These items stayed in “%1” because the new folder already has items of "
                                    "the same name: %2.").arg(oldRoot, quotedList(progress.leftBehind));
    if (!progress.notRemoved.isEmpty())
        sentences << QStringLiteral("These items were copied to the new folder but could not be removed "
                                    "from “%1”: %2.").arg(oldRoot, quotedList(progress.notRemoved));
    if (sentences.isEmpty())
        return QString();
    sentences.prepend(QStringLiteral("The storage folder is now “%1”.").arg(newRoot));
    return sentences.join(QLatin1Char(' '));
}

} // namespace

StorageRootMover::StorageRootMover(QObject *parent) : QObject(parent) {}

StorageRootMover::Result StorageRootMover::changeStorageRoot(const QString &chosenRoot, bool sessionOpen)
{
    // An empty choice would otherwise mean the working folder of the process.
    if (chosenRoot.trimmed().isEmpty())
        return {QStringLiteral("No storage folder was chosen."), {}};
    const QString oldRoot = Storage::pallwynRoot();
    const QString newRoot = absoluteClean(chosenRoot);
    if (newRoot == oldRoot)
        return {};
    // The open session's log and images are written at the old root until it ends.
    if (sessionOpen)
        return {QStringLiteral("The storage folder cannot change while a session is open. "
                               "Stop the session and finish its rename first."),
                {}};

    Progress progress;
    // The same folder under another name (a link): nothing to move, only the name to store.
    const bool sameFolder = FileMover::liesInside(newRoot, oldRoot) && FileMover::liesInside(oldRoot, newRoot);
    if (!sameFolder) {
        if (const std::optional<QString> refusal = nestingRefusal(oldRoot, newRoot))
            return {*refusal, {}};
        try {
            Storage::ensureDirectoryExists(newRoot);
        } catch (const Error &error) {
            return {error.localizedDescription(), {}};
        }
        try {
            moveFolder(oldRoot, newRoot, QStringLiteral("sessions"), progress);
            moveFolder(oldRoot, newRoot, QStringLiteral("data"), progress);
        } catch (const Error &error) {
            return {rollBack(error.localizedDescription(), oldRoot, progress), {}};
        }
    }
    if (!storeRoot(newRoot))
        return {rollBack(QStringLiteral("The new storage folder could not be saved in the settings."), oldRoot,
                         progress),
                {}};
    emit storageRootChanged(Storage::storageRootDisplay());
    return {{}, report(oldRoot, newRoot, progress)};
}
