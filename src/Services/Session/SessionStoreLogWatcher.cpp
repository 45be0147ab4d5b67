#include "Services/Session/SessionStoreLogWatcher.h"

#include "Extensions/Error.h"

#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcSessionStore)

SessionStoreLogWatcher::SessionStoreLogWatcher(QString logPath, std::chrono::milliseconds debounceInterval,
                                               std::chrono::milliseconds maxReloadDelay, SnapshotHandler onSnapshot)
    : m_logPath(std::move(logPath)),
      m_onSnapshot(std::move(onSnapshot)),
      m_fileWatcher(new QFileSystemWatcher(this)),
      m_debounceTimer(new QTimer(this)),
      m_maxDelayTimer(new QTimer(this))
{
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(debounceInterval);
    m_maxDelayTimer->setSingleShot(true);
    m_maxDelayTimer->setInterval(maxReloadDelay);
    connect(m_debounceTimer, &QTimer::timeout, this, &SessionStoreLogWatcher::reload);
    connect(m_maxDelayTimer, &QTimer::timeout, this, &SessionStoreLogWatcher::reload);
    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, &SessionStoreLogWatcher::logChanged);
    if (!m_fileWatcher->addPath(m_logPath))
        qCDebug(lcSessionStore) << "The log cannot be watched:" << m_logPath;
}

void SessionStoreLogWatcher::logChanged()
{
    // Every change restarts the delay: a burst of writes leads to one reload after its last write.
    // Writes that never settle (an agent writing more often than the delay) are read all the same
    // once the first of them has waited the longest delay.
    m_debounceTimer->start();
    if (!m_maxDelayTimer->isActive())
        m_maxDelayTimer->start();
}

void SessionStoreLogWatcher::reload()
{
    m_debounceTimer->stop();
    m_maxDelayTimer->stop();
    QByteArray contents;
    try {
        contents = SessionStoreLogReader::readFile(m_logPath);
    } catch (const Error &error) {
        qCDebug(lcSessionStore) << "Reload skipped:" << error.localizedDescription();
        return; // the next write tries again
    }
    m_onSnapshot(SessionStoreLogReader::snapshot(contents));
}
