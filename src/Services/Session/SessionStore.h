#pragma once

#include "Models/SessionEvent.h"
#include "Models/SessionEventDecoder.h"
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionLogCursor.h"
#include "Services/Session/SessionLogReadings.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

class SessionStoreLogWatcher;

// The one owner of the open session's event log: makes the session's folders, appends every
// event as one line forced to disk, keeps the session's events in memory, picks up lines that
// an outside agent appends, reads whole logs and finds sessions that never ended.
// Every operation and every change of the event list happens on the main thread.
class SessionStore : public QObject
{
    Q_OBJECT

public:
    // debounceInterval: how long writes to the watched log must have settled before it is read;
    // maxReloadDelay: how long a change waits at most while writes go on.
    explicit SessionStore(std::chrono::milliseconds debounceInterval = std::chrono::milliseconds(300),
                          std::chrono::milliseconds maxReloadDelay = std::chrono::milliseconds(1000),
                          QObject *parent = nullptr);
    ~SessionStore() override;

    // Makes the session folder with its "images" folder and the data folder, an empty log when
    // none exists and the data folder's CLAUDE.md when none exists; opens the log for appending
    // and empties the event list. Throws Error when a folder cannot be made or the log cannot be
    // opened; the steps before the failure stay done.
    void openSession(const QString &directory, const QString &dataDirectory);

    // Writes the event as one line and forces it to disk, then adds it to the list. Without an
    // open log nothing happens. Throws Error when the event cannot be encoded or written; the
    // event is then not in the list. The line always starts a line of its own: after a last line
    // without its line feed (an agent's, or a fragment a full disk left) a line feed goes first.
    // When the file at the log's path is no longer the one held open (the data folder removed,
    // the log removed or replaced by another file), the path is opened anew first, its folders
    // and CLAUDE.md made again where they are gone, and logReopened is emitted. A path that holds
    // something else (a link, a FIFO, a folder) is never opened: the line goes to the log held
    // open, and logPathLost is emitted. A path that cannot be looked at (no permission, an I/O
    // error) says nothing about the log: the line goes to the log held open. A line the file takes
    // only in part (a full disk) is cut off again when nobody has appended behind it.
    void appendEvent(const SessionEvent &event);

    // The session's folders were moved (renamed) to these places: the open log is now found
    // there, and is followed there from now on.
    void sessionFoldersMoved(const QString &directory, const QString &dataDirectory);

    // Reads the open log at once, on the calling (main) thread, as a reload of the watcher would,
    // and merges it after the watcher's readings that wait: every line on disk is then in events(),
    // unless the log was written anew in place each time it was read (then the next reading reads it
    // whole). Only what was appended since the last reading (its own or the watcher's) is decoded,
    // unless the log was written anew, in any place (see SessionLogCursor). Waits while the watcher
    // reads. A log that cannot be read adds only what the watcher read already.
    void reloadNow();

    // Stops the watcher and closes the log; the events stay until the next openSession.
    void closeSession();

    const QList<SessionEvent> &events() const { return m_events; }
    bool isSessionOpen() const { return m_logFd >= 0; }

    // Follows lines that other processes append to the data folder's log. Without a log to
    // watch, nothing happens.
    void startWatching(const QString &dataDirectory);
    void stopWatching();
    bool isWatching() const { return m_watcher != nullptr; }
    // Called on the watcher's thread each time a reload's result waits for the main thread, before
    // the main thread merges it; for tests that must act in between. Taken by the next
    // startWatching().
    void setReloadQueuedHook(std::function<void()> hook) { m_reloadQueued = std::move(hook); }
    qsizetype lastKnownLineCount() const { return m_lastKnownLineCount; }

    // Every event of a log, in file order; throws Error when it cannot be read or a line does
    // not decode.
    QList<SessionEvent> loadEvents(const QString &log) const;

    // The data folder's log: session.jsonl, else the older .pallwyn/session.jsonl, else the
    // first (which then does not exist).
    static QString resolveJsonlURL(const QString &dataDirectory);

    // Data folders under <root>/data whose log holds a session start and no session end, by topic
    // and then by session folder name. Reads every log (regular files only, never through a link
    // or with an open that can block), which may take long: it only reads files, so it runs on any
    // thread. A stop request ends it between two logs, with what it found so far.
    static QStringList scanForInterruptedSessions(const QString &root, std::stop_token stop = {});

signals:
    // Emitted on the main thread after every change of events().
    void eventsChanged();
    // Emitted on the main thread when an append found the log removed or replaced and opened its
    // path anew (see appendEvent).
    void logReopened();
    // Emitted on the main thread when an append found something else than a regular file at the
    // log's path and wrote to the log held open (see appendEvent); once, until the path holds the
    // log again or the log is opened anew.
    void logPathLost();

private:
    // Merges the readings of the log that wait, in the order they were read.
    void mergeWaitingReadings();
    // The events of the reading's lines that the list gains: every line of the log is one event.
    QList<SessionEvent> newEventsOf(const SessionLogSnapshot &reading);
    // The lines that no event at the positions `among` equals, matched one for one; the events
    // matched leave m_unmatched.
    QList<SessionEvent> unmatchedOf(const QList<SessionEvent> &lines, const QList<qsizetype> &among);
    void closeLog();
    // Makes the session's folders, the log when missing and CLAUDE.md when missing; the log
    // opened for appending (and reading its last byte): its descriptor, or -1 with errno set.
    // Throws Error when a folder cannot be made.
    int makeFoldersAndOpenLog(const QString &directory, const QString &dataDirectory);
    // Opens the log's path anew when it holds another regular file than the one held open, or
    // nothing; keeps the log held open when it holds something else or cannot be looked at.
    void followLogPath();
    void reopenLog();
    void notePathLost();

    const std::chrono::milliseconds m_debounceInterval;
    const std::chrono::milliseconds m_maxReloadDelay;
    SessionEventEncoder m_encoder;
    SessionEventDecoder m_decoder;
    QList<SessionEvent> m_events;
    int m_logFd = -1;
    QString m_logPath;
    QString m_directory;     // the open session's folders, made again when they are gone
    QString m_dataDirectory;
    // The lines of the log that the last merged reading reached, as tests follow the readings;
    // nothing is filtered by it. Less after the log was cut down.
    qsizetype m_lastKnownLineCount = 0;
    // The readings of the log, the watcher's and reloadNow()'s, since the log was opened or the
    // watcher started: readings made before never reach the list.
    std::shared_ptr<SessionLogReadings> m_readings;
    // The positions in m_events of the events whose line the log as it now stands has not shown to
    // a reading yet, in order: the store's own appends not read yet, and after the log was written
    // anew, the events its new lines have not brought again.
    QList<qsizetype> m_unmatched;
    bool m_pathLossNoted = false;
    SessionStoreLogWatcher *m_watcher = nullptr; // lives on m_watcherThread
    std::function<void()> m_reloadQueued;
    QThread m_watcherThread;
};
