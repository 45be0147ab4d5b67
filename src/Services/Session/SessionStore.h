#pragma once

#include "Models/SessionEvent.h"
#include "Models/SessionEventDecoder.h"
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <functional>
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
    // debounceInterval: how long writes to the watched log must have settled before it is read.
    explicit SessionStore(std::chrono::milliseconds debounceInterval = std::chrono::milliseconds(300),
                          QObject *parent = nullptr);
    ~SessionStore() override;

    // Makes the session folder with its "images" folder and the data folder, an empty log when
    // none exists and the data folder's CLAUDE.md when none exists; opens the log for appending
    // and empties the event list. Throws Error when a folder cannot be made or the log cannot be
    // opened; the steps before the failure stay done.
    void openSession(const QString &directory, const QString &dataDirectory);

    // Writes the event as one line and forces it to disk, then adds it to the list. Without an
    // open log nothing happens. Throws Error when the event cannot be encoded or written; the
    // event is then not in the list.
    void appendEvent(const SessionEvent &event);

    // Stops the watcher and closes the log; the events stay until the next openSession.
    void closeSession();

    const QList<SessionEvent> &events() const { return m_events; }
    bool isSessionOpen() const { return m_logFd >= 0; }

    // Follows lines that other processes append to the data folder's log. Without a log to
    // watch, nothing happens.
    void startWatching(const QString &dataDirectory);
    void stopWatching();
    bool isWatching() const { return m_watcher != nullptr; }
    // Called on the watcher's thread each time a reload's result has been queued for the main
    // thread, before the main thread merges it; for tests that must act in between. Taken by the
    // next startWatching().
    void setReloadQueuedHook(std::function<void()> hook) { m_reloadQueued = std::move(hook); }
    qsizetype lastKnownLineCount() const { return m_lastKnownLineCount; }

    // Every event of a log, in file order; throws Error when it cannot be read or a line does
    // not decode.
    QList<SessionEvent> loadEvents(const QString &log) const;

    // The data folder's log: session.jsonl, else the older .pallwyn/session.jsonl, else the
    // first (which then does not exist).
    static QString resolveJsonlURL(const QString &dataDirectory);

    // Data folders under <root>/data whose log holds a session start and no session end, by topic
    // and then by session folder name. Reads every log, which may take long: it only reads files,
    // so it runs on any thread. A stop request ends it between two logs, with what it found so far.
    static QStringList scanForInterruptedSessions(const QString &root, std::stop_token stop = {});

signals:
    // Emitted on the main thread after every change of events().
    void eventsChanged();

private:
    void mergeReload(quint64 sessionToken, const SessionLogSnapshot &snapshot);
    void closeLog();

    const std::chrono::milliseconds m_debounceInterval;
    SessionEventEncoder m_encoder;
    SessionEventDecoder m_decoder;
    QList<SessionEvent> m_events;
    int m_logFd = -1;
    QString m_logPath;
    // Names the log opened last: a reload only changes the list of the log it was started for.
    quint64 m_sessionToken = 0;
    qsizetype m_lastKnownLineCount = 0;
    SessionStoreLogWatcher *m_watcher = nullptr; // lives on m_watcherThread
    std::function<void()> m_reloadQueued;
    QThread m_watcherThread;
};
