#pragma once

#include "Services/Session/SessionStoreLogReader.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QFileSystemWatcher;
class QTimer;

// Follows changes of one log file and, once they have settled for the debounce interval, reads
// and decodes the whole log; while changes go on without settling, it reads the log at the
// latest maxReloadDelay after the first change it has not read yet. Lives on a worker thread of its owner: the notices, the delay and
// the reading never touch the main thread.
class SessionStoreLogWatcher : public QObject
{
    Q_OBJECT

public:
    // Called on the watcher's thread with each reload's result.
    using SnapshotHandler = std::function<void(SessionLogSnapshot)>;

    // Follows the log from the moment it is made, so that no change is missed while it moves to
    // its thread; made on the owner's thread and then moved to the worker thread, where the
    // notices, the delay and the reading run.
    SessionStoreLogWatcher(QString logPath, std::chrono::milliseconds debounceInterval,
                           std::chrono::milliseconds maxReloadDelay, SnapshotHandler onSnapshot);

private:
    void logChanged();
    void reload();

    const QString m_logPath;
    const SnapshotHandler m_onSnapshot;
    QFileSystemWatcher *m_fileWatcher; // children: they move with the watcher to its thread
    QTimer *m_debounceTimer;
    QTimer *m_maxDelayTimer;
};
