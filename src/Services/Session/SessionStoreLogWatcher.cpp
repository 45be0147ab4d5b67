#include "Services/Session/SessionStoreLogWatcher.h"

#include "Extensions/Error.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/inotify.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLogWatcher, "com.pallwyn.app.SessionStore")

int SessionStoreLogWatcher::openNotifications(const QString &path)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return -1;
    // IN_MODIFY covers both writes and growth of the file; the watch stays on this inode.
    if (::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_MODIFY) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SessionStoreLogWatcher::SessionStoreLogWatcher(int notificationFd, QString logPath,
                                               std::chrono::milliseconds debounceInterval,
                                               SnapshotHandler onSnapshot)
    : m_notificationFd(notificationFd), m_logPath(std::move(logPath)), m_debounceInterval(debounceInterval),
      m_onSnapshot(std::move(onSnapshot))
{}

SessionStoreLogWatcher::~SessionStoreLogWatcher()
{
    delete m_notifier; // before the descriptor it watches goes
    if (m_notificationFd >= 0)
        ::close(m_notificationFd);
}

void SessionStoreLogWatcher::start()
{
    m_debounceTimer = new QTimer(this);
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(m_debounceInterval);
    connect(m_debounceTimer, &QTimer::timeout, this, &SessionStoreLogWatcher::reload);
    m_notifier = new QSocketNotifier(m_notificationFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionStoreLogWatcher::drainNotifications);
}

void SessionStoreLogWatcher::drainNotifications()
{
    alignas(inotify_event) char buffer[4096];
    while (::read(m_notificationFd, buffer, sizeof buffer) > 0) {
    }
    // Every write restarts the delay: a burst of writes leads to one reload after its last write.
    m_debounceTimer->start();
}

void SessionStoreLogWatcher::reload()
{
    QByteArray contents;
    try {
        contents = SessionStoreLogReader::readFile(m_logPath);
    } catch (const Error &error) {
        qCDebug(lcLogWatcher) << "Reload skipped:" << error.localizedDescription();
        return; // the next write tries again
    }
    m_onSnapshot(SessionStoreLogReader::snapshot(contents));
}
