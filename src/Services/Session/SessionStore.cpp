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
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSessionStore, "com.pallwyn.app.SessionStore")

namespace {

[[noreturn]] void throwLogError(const QString &what, const QString &path, int error)
{
    // ENODEV here: the open found a FIFO, a socket or a device (see openForAppending).
    const QString reason = error == ENODEV ? QStringLiteral("it is not a regular file")
                                           : QString::fromLocal8Bit(std::strerror(error));
    throw Error(QStringLiteral("POSIX"), error, QStringLiteral("%1 “%2”: %3").arg(what, path, reason));
}

void createEmptyFileIfMissing(const QString &path)
{
    // The result is not looked at: a failure shows up when the log is opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
}

// How often an append looks at the log's end when it is cut down under it each time.
constexpr int kLooksAtTheEnd = 3;

// Whether the file's last byte is a line feed (an empty file needs none); false with errno set
// when the file cannot be read. A log cut down between the look at its size and the read of its
// last byte (an agent writing it anew in place) is looked at again; cut each time, it counts as
// not ending with a line feed: a line feed first at worst leaves an empty piece, never a line.
bool endsWithLineFeed(int fd, bool *ends)
{
    for (int look = 1; look <= kLooksAtTheEnd; ++look) {
        struct stat info = {};
        if (::fstat(fd, &info) != 0)
            return false;
        char last = '\n';
        ssize_t count = 1;
        if (info.st_size > 0) {
            do
                count = ::pread(fd, &last, 1, info.st_size - 1);
            while (count < 0 && errno == EINTR);
        }
        if (count < 0)
            return false;
        if (count == 1) {
            *ends = last == '\n';
            return true;
        }
    }
    *ends = false;
    return true;
}

// Opens the log for appending, and for reading its last byte: never through a link, never
// anything but a regular file, and without waiting on a FIFO (which would hold the main thread
// until someone opens it for reading). The descriptor, or -1 with errno set; ELOOP (a link),
// EISDIR or ENODEV when the path holds something else than a regular file.
int openForAppending(const QString &log)
{
    const int fd =
        ::open(QFile::encodeName(log).constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info = {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = ENODEV;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

bool holdsNoRegularFile(int error)
{
    return error == ELOOP || error == EISDIR || error == ENODEV;
}

// Cuts off the `written` bytes of ours that end at the file's offset, when they stand there in one
// piece at the very end: nobody has appended behind them since.
void cutOffOwnBytes(int fd, off_t start, qsizetype written)
{
    struct stat info = {};
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0 || end - start != written || ::fstat(fd, &info) != 0 || info.st_size != end)
        return;
    if (::ftruncate(fd, start) == 0)
        ::fsync(fd);
}

// Writes the whole line at the end of the file, or leaves the file as it was: a part the file took
// before refusing the rest (a full disk) is cut off again, so that no fragment stays in the middle
// of the log, unless someone else has appended behind it. False with errno set when the line
// could not be written whole.
bool appendLine(int fd, const QByteArray &line)
{
    qsizetype written = 0;
    off_t start = -1; // where the line's first byte landed
    while (written < line.size()) {
        const ssize_t result = ::write(fd, line.constData() + written, line.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) {
            const int error = errno;
            if (written > 0)
                cutOffOwnBytes(fd, start, written);
            errno = error;
            return false;
        }
        // Where the line began matters only once the file took part of it, so it is asked only then.
        if (written == 0 && result < line.size())
            start = ::lseek(fd, 0, SEEK_CUR) - result;
        written += result;
    }
    return true;
}

// Candidates that may equal a held event, in the log's order, and the first of them not matched
// yet: the held events mostly come in that order too, so each mostly finds its match at once.
struct Unmatched
{
    QList<qsizetype> candidates;
    qsizetype first = 0;
};

// Matches the first unmatched candidate that equals the event with it, when there is one.
void matchFirstEqual(Unmatched &unmatched, qsizetype event, const QList<SessionEvent> &events,
                     const QList<SessionEvent> &candidates, QList<qsizetype> &matchedWith)
{
    for (qsizetype at = unmatched.first; at < unmatched.candidates.size(); ++at) {
        const qsizetype candidate = unmatched.candidates[at];
        if (matchedWith[candidate] >= 0 || !(candidates[candidate] == events[event]))
            continue;
        matchedWith[candidate] = event;
        while (unmatched.first < unmatched.candidates.size() &&
               matchedWith[unmatched.candidates[unmatched.first]] >= 0)
            ++unmatched.first;
        return;
    }
}

// More candidates than this in one second are told apart by their lines: held events that match
// none of them (an agent removed them from the log) would each be compared with all of them, and a
// log of many events in one second would hold the main thread for seconds.
constexpr qsizetype kCrowdedSecond = 32;

// The event's line; empty for an event that has none, which then equals no line read.
QByteArray lineOf(const SessionEventEncoder &encoder, const SessionEvent &event)
{
    try {
        return encoder.encode(event);
    } catch (const Error &) {
        return {};
    }
}

QList<qsizetype> positionsUpTo(qsizetype count)
{
    QList<qsizetype> positions(count);
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    return positions;
}

// For each candidate, the position in `events` of the equal event (which then also has the same id)
// among those at the positions `among` it was matched with, one for one, or -1. Equal events share
// their timestamp and their line, so an event is compared only with the candidates of its second, or
// of its line where that second is crowded, and no id has to be made.
QList<qsizetype> matchOneForOne(const QList<SessionEvent> &events, const QList<qsizetype> &among,
                                const QList<SessionEvent> &candidates, const SessionEventEncoder &encoder)
{
    QList<qsizetype> matchedWith(candidates.size(), -1);
    if (candidates.isEmpty())
        return matchedWith;
    QHash<QString, Unmatched> bySecond;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        bySecond[candidates[i].timestamp()].candidates.append(i);
    QHash<QByteArray, Unmatched> byLine; // the candidates of crowded seconds
    for (const Unmatched &second : std::as_const(bySecond))
        if (second.candidates.size() > kCrowdedSecond)
            for (const qsizetype i : second.candidates)
                byLine[lineOf(encoder, candidates[i])].candidates.append(i);
    for (const qsizetype event : among) {
        const auto second = bySecond.find(events[event].timestamp());
        if (second == bySecond.end())
            continue;
        if (second->candidates.size() <= kCrowdedSecond) {
            matchFirstEqual(*second, event, events, candidates, matchedWith);
            continue;
        }
        const auto line = byLine.find(lineOf(encoder, events[event]));
        if (line != byLine.end())
            matchFirstEqual(*line, event, events, candidates, matchedWith);
    }
    return matchedWith;
}

} // namespace

SessionStore::SessionStore(std::chrono::milliseconds debounceInterval,
                           std::chrono::milliseconds maxReloadDelay, QObject *parent)
    : QObject(parent), m_debounceInterval(debounceInterval), m_maxReloadDelay(maxReloadDelay),
      m_readings(std::make_shared<SessionLogReadings>(SessionLogCursor(),
                                                      SessionLogReadings::FirstReading::onFromTheStart))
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
    const QString log = QDir(dataDirectory).filePath(QStringLiteral("session.jsonl"));
    const int fd = makeFoldersAndOpenLog(directory, dataDirectory);
    if (fd < 0)
        throwLogError(QStringLiteral("The log could not be opened"), log, errno);
    closeLog();
    m_logFd = fd;
    m_logPath = log;
    m_directory = directory;
    m_dataDirectory = dataDirectory;
    m_readings = std::make_shared<SessionLogReadings>(
        SessionLogCursor(SessionLogCursor::fileOf(fd).value_or(SessionLogCursor::File{})),
        SessionLogReadings::FirstReading::onFromTheStart);
    m_lastKnownLineCount = 0;
    m_pathLossNoted = false;
    m_events.clear();
    m_unmatched.clear();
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

    // Appending mode: every write lands after whatever another process appended before it.
    return openForAppending(log);
}

void SessionStore::followLogPath()
{
    struct stat held = {};
    struct stat atPath = {};
    if (::fstat(m_logFd, &held) != 0)
        return; // the write itself will say what is wrong with the descriptor
    if (::lstat(QFile::encodeName(m_logPath).constData(), &atPath) != 0) {
        if (errno != ENOENT) {
            // No permission, an I/O error, a stale handle: nothing is known about the log, which
            // goes on in the file held open.
            qCWarning(lcSessionStore).noquote()
                << "The log's path cannot be looked at; writing on:" << m_logPath << std::strerror(errno);
            return;
        }
    } else if (held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino) {
        m_pathLossNoted = false;
        return;
    } else if (!S_ISREG(atPath.st_mode)) {
        notePathLost();
        return;
    }
    reopenLog();
}

void SessionStore::reopenLog()
{
    // The log was removed, or another file took its name: what is written from here on belongs
    // at the path, where the agent and the next start look for it. The file held so far is kept
    // open until the new one is.
    const int fd = makeFoldersAndOpenLog(m_directory, m_dataDirectory);
    if (fd < 0 && holdsNoRegularFile(errno)) {
        notePathLost(); // something else took the path meanwhile
        return;
    }
    if (fd < 0)
        throwLogError(QStringLiteral("The log could not be opened"), m_logPath, errno);
    closeLog();
    m_logFd = fd;
    m_pathLossNoted = false;
    qCWarning(lcSessionStore).noquote() << "The log was removed or replaced; writing it anew:" << m_logPath;
    // What was read of the old file is merged; a reading of it still under way is dropped. The
    // watcher followed the old file: it follows the new one, read from its top as a log written
    // anew, so that what the list already holds is not taken twice.
    mergeWaitingReadings();
    if (m_watcher)
        startWatching(m_dataDirectory);
    else
        m_readings = std::make_shared<SessionLogReadings>(
            SessionLogCursor(SessionLogCursor::fileOf(fd).value_or(SessionLogCursor::File{})),
            SessionLogReadings::FirstReading::asOfALogWrittenAnew);
    m_lastKnownLineCount = 0;
    emit logReopened();
}

void SessionStore::notePathLost()
{
    if (m_pathLossNoted)
        return;
    m_pathLossNoted = true;
    qCWarning(lcSessionStore).noquote()
        << "The log's path holds something else now; writing on in the log held open:" << m_logPath;
    emit logPathLost();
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
    if (!appendLine(m_logFd, line))
        throwLogError(QStringLiteral("The event could not be written to the log"), m_logPath, errno);
    if (::fsync(m_logFd) != 0)
        throwLogError(QStringLiteral("The log could not be forced to disk"), m_logPath, errno);
    m_unmatched.append(m_events.size());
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
        m_readings->readOn(m_logPath);
    } catch (const Error &error) {
        qCWarning(lcSessionStore).noquote()
            << "The log could not be read again:" << error.localizedDescription();
    }
    mergeWaitingReadings();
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
    // What the stopped watcher read is merged; its readings from here on are dropped, and the new
    // watcher's first reading reads the whole log, whose lines count as read again: the events the
    // list holds are not taken twice.
    mergeWaitingReadings();
    m_readings = std::make_shared<SessionLogReadings>(
        SessionLogCursor(SessionLogCursor::fileAt(log).value_or(SessionLogCursor::File{})),
        SessionLogReadings::FirstReading::asOfALogWrittenAnew);
    m_lastKnownLineCount = m_events.size();

    QPointer<SessionStore> store(this);
    auto onReading = [store, queued = m_reloadQueued] {
        // On the watcher's thread; the merge is dropped if the store goes first.
        runOnMain(store, [store] { store->mergeWaitingReadings(); });
        if (queued)
            queued();
    };
    m_watcher = new SessionStoreLogWatcher(log, m_readings, m_debounceInterval, m_maxReloadDelay,
                                           std::move(onReading));
    if (!m_watcherThread.isRunning())
        m_watcherThread.start();
    m_watcher->moveToThread(&m_watcherThread);
}

void SessionStore::stopWatching()
{
    if (!m_watcher)
        return;
    // Deleting the watcher on its thread cancels the pending delay and ends the watch; a reload
    // already under way finishes, and waits to be merged with the readings it joined.
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

void SessionStore::mergeWaitingReadings()
{
    const QList<SessionLogSnapshot> readings = m_readings->takeWaiting();
    bool changed = false;
    for (const SessionLogSnapshot &reading : readings) {
        // A reading's lines read again are matched with what the readings before it added too.
        const QList<SessionEvent> taken = newEventsOf(reading);
        m_lastKnownLineCount = reading.lineCount;
        m_events.append(taken);
        changed = changed || !taken.isEmpty();
    }
    if (changed)
        emit eventsChanged();
}

QList<SessionEvent> SessionStore::newEventsOf(const SessionLogSnapshot &reading)
{
    // Read from the top of a log written anew: none of the events held has shown its line in the log
    // as it now stands yet, and each may still do so, also in a later reading of a rewrite caught
    // half-written. What the list holds stays, also where the new log leaves it out.
    if (reading.start == SessionLogSnapshot::Start::atTheTop)
        m_unmatched = positionsUpTo(m_events.size());
    QList<SessionEvent> readAgain;
    QList<SessionEvent> unseen;
    for (const auto &[position, event] : reading.decoded)
        (position < reading.firstUnseen ? readAgain : unseen).append(event);

    // A line read again (a last line without its line feed, given before) is dropped when the list
    // holds an equal event. A line the log shows for the first time is the line of one held event
    // that the log has not shown yet (an own append; after a rewrite, an event the new log brings
    // again), or else a new event, also where it equals one held: an agent's note written twice is
    // two notes.
    QList<SessionEvent> taken;
    if (!readAgain.isEmpty())
        taken += unmatchedOf(readAgain, positionsUpTo(m_events.size()));
    taken += unmatchedOf(unseen, m_unmatched);
    return taken;
}

QList<SessionEvent> SessionStore::unmatchedOf(const QList<SessionEvent> &lines, const QList<qsizetype> &among)
{
    const QList<qsizetype> matchedWith = matchOneForOne(m_events, among, lines, m_encoder);
    QList<SessionEvent> unmatched;
    QSet<qsizetype> matched;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (matchedWith[i] < 0)
            unmatched.append(lines[i]);
        else
            matched.insert(matchedWith[i]);
    }
    // An event a line matched waits for its line no more.
    if (!matched.isEmpty())
        m_unmatched.removeIf([&matched](qsizetype event) { return matched.contains(event); });
    return unmatched;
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
