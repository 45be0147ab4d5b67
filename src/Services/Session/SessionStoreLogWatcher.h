#pragma once

#include "Services/Session/SessionStoreLogReader.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QSocketNotifier;
class QTimer;

// Follows writes to one log file and, once they have settled for the debounce interval, reads
// and decodes the whole log. Lives on a worker thread of its owner: the notices, the delay and
// the reading never touch the main thread. Follows the file that was opened, not whatever
// later stands at its path.
class SessionStoreLogWatcher : public QObject
{
    Q_OBJECT

public:
    // Called on the watcher's thread with each reload's result.
    using SnapshotHandler = std::function<void(SessionLogSnapshot)>;

    // A descriptor for write notices on the file at path; -1 when it cannot be watched.
    static int openNotifications(const QString &path);

    // Takes over notificationFd. Move it to its thread, then call start() there.
    SessionStoreLogWatcher(int notificationFd, QString logPath, std::chrono::milliseconds debounceInterval,
                           SnapshotHandler onSnapshot);
    ~SessionStoreLogWatcher() override;

    void start();

private:
    void drainNotifications();
    void reload();

    int m_notificationFd;
    const QString m_logPath;
    const std::chrono::milliseconds m_debounceInterval;
    const SnapshotHandler m_onSnapshot;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_debounceTimer = nullptr;
};
