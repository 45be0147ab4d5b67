#include "Services/Session/SessionStore.h"

#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Services/Session/SessionStoreInstructionFile.h"
#include "Services/Session/SessionStoreLaunchScan.h"
#include "Services/Session/SessionStoreLogWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSessionStore, "com.pallwyn.app.SessionStore")

namespace {

[[noreturn]] void throwLogError(const QString &what, const QString &path, int error)
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

void createEmptyFileIfMissing(const QString &path)
{
    // The result is not looked at: a failure shows up when the log is opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
}

// Whether the file's last byte is a line feed (an empty file needs none); false with errno set
// when the file cannot be read.
bool endsWithLineFeed(int fd, bool *ends)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return false;
    char last = '\n';
    if (info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1)
        return false;
    *ends = last == '\n';
    return true;
}

// Writes all bytes; false with errno set when the file refuses them.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.constData() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += result;
    }
    return true;
}

// For each candidate, whether the list already holds an equal event (which then also has the
// same id). Equal events share their timestamp, so only held events of the candidates' seconds
// are compared, and no id has to be made.
QList<bool> heldAlready(const QList<SessionEvent> &events, const QList<SessionEvent> &candidates)
{
    QMultiHash<QString, qsizetype> candidatesByTime;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        candidatesByTime.insert(candidates[i].timestamp(), i);
    QList<bool> held(candidates.size(), false);
    for (const SessionEvent &event : events) {
        const QString time = event.timestamp();
        for (auto it = candidatesByTime.constFind(time); it != candidatesByTime.cend() && it.key() == time;
             ++it)
            if (!held[it.value()] && candidates[it.value()] == event)
                held[it.value()] = true;
    }
    return held;
}

} // namespace

SessionStore::SessionStore(std::chrono::milliseconds debounceInterval, std::chrono::milliseconds maxReloadDelay,
                           QObject *parent)
    : QObject(parent), m_debounceInterval(debounceInterval), m_maxReloadDelay(maxReloadDelay)
{
    m_watcherThread.setObjectName(QStringLiteral("SessionStore log watcher"));
}

SessionStore::~SessionStore()
{
    stopWatching();
    m_watcherThread.quit();
    m_watcherThread.wait(); // the watcher is deleted as its thread ends
    closeLog();
}

void SessionStore::openSession(const QString &directory, const QString &dataDirectory)
{
    const int fd = makeFoldersAndOpenLog(directory, dataDirectory);
    closeLog();
    m_logFd = fd;
    m_logPath = QDir(dataDirectory).filePath(QStringLiteral("session.jsonl"));
    m_directory = directory;
    m_dataDirectory = dataDirectory;
    ++m_sessionToken;
    m_events.clear();
    emit eventsChanged();
}

int SessionStore::makeFoldersAndOpenLog(const QString &directory, const QString &dataDirectory)
{
    Storage::ensureDirectoryExists(directory);
    Storage::ensureDirectoryExists(QDir(directory).filePath(QStringLiteral("images")));
    Storage::ensureDirectoryExists(dataDirectory);
    const QString log = QDir(dataDirectory).filePath(QStringLiteral("session.jsonl"));
    createEmptyFileIfMissing(log);
    SessionStoreInstructionFile::writeIfMissing(dataDirectory);

    // Appending mode: every write lands after whatever another process appended before it. Read
    // too, for the last byte before each append.
    const int fd = ::open(QFile::encodeName(log).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throwLogError(QStringLiteral("The log could not be opened"), log, errno);
    return fd;
}

void SessionStore::followLogPath()
{
    struct stat held = {};
    struct stat atPath = {};
    if (::fstat(m_logFd, &held) == 0 && ::stat(QFile::encodeName(m_logPath).constData(), &atPath) == 0 &&
        held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino)
        return;
    // The log was removed, or another file took its name: what is written from here on belongs
    // at the path, where the agent and the next start look for it. The file held so far is kept
    // open until the new one is.
    const int fd = makeFoldersAndOpenLog(m_directory, m_dataDirectory);
    closeLog();
    m_logFd = fd;
    qCWarning(lcSessionStore).noquote() << "The log was removed or replaced; writing it anew:" << m_logPath;
    // The watcher followed the old file: it follows the new one, whose lines all count as unseen
    // (what the list already holds is not taken twice). A reload of the old file still under way
    // is dropped: its line count is not the new file's.
    ++m_sessionToken;
    if (m_watcher) {
        startWatching(m_dataDirectory);
        m_lastKnownLineCount = 0;
    }
    emit logReopened();
}

void SessionStore::appendEvent(const SessionEvent &event)
{
    if (m_logFd < 0)
        return;
    QByteArray line = m_encoder.encode(event);
    line.append('\n');
    followLogPath();
    bool endsWithLine = true;
    if (!endsWithLineFeed(m_logFd, &endsWithLine))
        throwLogError(QStringLiteral("The log could not be read"), m_logPath, errno);
    // After someone else's unfinished last line, or a fragment a full disk left, the line starts
    // on a line of its own; what stands there is never changed.
    if (!endsWithLine)
        line.prepend('\n');
    // One write call for the whole line, line feed included, so that a line of another writer
    // cannot land inside it.
    if (!writeAll(m_logFd, line))
        throwLogError(QStringLiteral("The event could not be written to the log"), m_logPath, errno);
    if (::fsync(m_logFd) != 0)
        throwLogError(QStringLiteral("The log could not be forced to disk"), m_logPath, errno);
    m_events.append(event);
    emit eventsChanged();
}

void SessionStore::sessionFoldersMoved(const QString &directory, const QString &dataDirectory)
{
    m_directory = directory;
    m_dataDirectory = dataDirectory;
    m_logPath = QDir(dataDirectory).filePath(QStringLiteral("session.jsonl"));
}

void SessionStore::reloadNow()
{
    if (m_logFd < 0)
        return;
    try {
        mergeReload(m_sessionToken, SessionStoreLogReader::snapshot(SessionStoreLogReader::readFile(m_logPath)));
    } catch (const Error &error) {
        qCWarning(lcSessionStore).noquote() << "The log could not be read again:" << error.localizedDescription();
    }
}

void SessionStore::closeSession()
{
    stopWatching();
    closeLog();
}

void SessionStore::closeLog()
{
    if (m_logFd >= 0)
        ::close(m_logFd);
    m_logFd = -1;
}

void SessionStore::startWatching(const QString &dataDirectory)
{
    stopWatching();
    const QString log = resolveJsonlURL(dataDirectory);
    if (!QFileInfo(log).isFile())
        return; // recording goes on without a watcher
    m_lastKnownLineCount = m_events.size();

    const quint64 token = m_sessionToken;
    QPointer<SessionStore> store(this);
    auto onSnapshot = [store, token, queued = m_reloadQueued](SessionLogSnapshot snapshot) {
        // On the watcher's thread; the merge is dropped if the store goes first.
        runOnMain(store, [store, token, snapshot = std::move(snapshot)] { store->mergeReload(token, snapshot); });
        if (queued)
            queued();
    };
    m_watcher = new SessionStoreLogWatcher(log, m_debounceInterval, m_maxReloadDelay, std::move(onSnapshot));
    if (!m_watcherThread.isRunning())
        m_watcherThread.start();
    m_watcher->moveToThread(&m_watcherThread);
}

void SessionStore::stopWatching()
{
    if (!m_watcher)
        return;
    // Deleting the watcher on its thread cancels the pending delay and ends the watch; a reload
    // already under way finishes, and its result still names the log it read.
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

void SessionStore::mergeReload(quint64 sessionToken, const SessionLogSnapshot &snapshot)
{
    if (sessionToken != m_sessionToken || m_lastKnownLineCount >= snapshot.lineCount)
        return;
    QList<SessionEvent> candidates;
    for (const auto &[position, event] : snapshot.decoded)
        if (position >= m_lastKnownLineCount)
            candidates.append(event);
    // Only an event the list already holds is dropped: an agent's second note in the same second
    // shares the first one's id but not its text. New events are not compared with each other.
    const QList<bool> held = heldAlready(m_events, candidates);
    QList<SessionEvent> taken;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (!held[i])
            taken.append(candidates[i]);
    m_lastKnownLineCount = snapshot.lineCount;
    if (taken.isEmpty())
        return;
    m_events.append(taken);
    emit eventsChanged();
}

QList<SessionEvent> SessionStore::loadEvents(const QString &log) const
{
    return SessionStoreLogReader::decodeAll(SessionStoreLogReader::readFile(log), m_decoder);
}

QString SessionStore::resolveJsonlURL(const QString &dataDirectory)
{
    const QDir folder(dataDirectory);
    const QString current = folder.filePath(QStringLiteral("session.jsonl"));
    if (QFileInfo::exists(current))
        return current;
    const QString older = folder.filePath(QStringLiteral(".pallwyn/session.jsonl"));
    if (QFileInfo::exists(older))
        return older;
    return current;
}

QStringList SessionStore::scanForInterruptedSessions(const QString &root, std::stop_token stop)
{
    return SessionStoreLaunchScan::scan(root, stop).interrupted;
}
