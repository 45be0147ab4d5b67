#include "Services/Session/SessionStoreLogWatcher.h"

#include "Extensions/Error.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcSessionStore)

SessionStoreLogWatcher::SessionStoreLogWatcher(QString logPath, std::shared_ptr<SessionLogReadings> readings,
                                               std::chrono::milliseconds debounceInterval,
                                               std::chrono::milliseconds maxReloadDelay,
                                               ReadingHandler onReading)
    : m_logPath(std::move(logPath)), m_readings(std::move(readings)), m_onReading(std::move(onReading)),
      m_fileWatcher(new QFileSystemWatcher(this)), m_debounceTimer(new QTimer(this)),
      m_maxDelayTimer(new QTimer(this))
{
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(debounceInterval);
    m_maxDelayTimer->setSingleShot(true);
    m_maxDelayTimer->setInterval(maxReloadDelay);
    connect(m_debounceTimer, &QTimer::timeout, this, &SessionStoreLogWatcher::reload);
    connect(m_maxDelayTimer, &QTimer::timeout, this, &SessionStoreLogWatcher::reload);
    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, &SessionStoreLogWatcher::logChanged);
    connect(m_fileWatcher, &QFileSystemWatcher::directoryChanged, this,
            &SessionStoreLogWatcher::folderChanged);
    // The folder too: a log written anew is another file, of which the watch on the old one
    // sees nothing (and a log removed and made again, not even the change).
    if (!m_fileWatcher->addPath(QFileInfo(m_logPath).path()))
        qCDebug(lcSessionStore) << "The log's folder cannot be watched:" << m_logPath;
    watchFileAtPath();
}

void SessionStoreLogWatcher::logChanged()
{
    watchFileAtPath();
    // Every change restarts the delay: a burst of writes leads to one reload after its last write.
    // Writes that never settle (an agent writing more often than the delay) are read all the same
    // once the first of them has waited the longest delay.
    m_debounceTimer->start();
    if (!m_maxDelayTimer->isActive())
        m_maxDelayTimer->start();
}

void SessionStoreLogWatcher::folderChanged()
{
    if (watchFileAtPath())
        logChanged();
}

bool SessionStoreLogWatcher::watchFileAtPath()
{
    const std::optional<SessionLogCursor::File> atPath = SessionLogCursor::fileAt(m_logPath);
    const bool watching = m_fileWatcher->files().contains(m_logPath);
    if (atPath == m_watchedFile && (watching || !atPath))
        return false;
    if (watching)
        m_fileWatcher->removePath(m_logPath);
    // Only a regular file: a link there would have the target's changes followed.
    if (atPath && !m_fileWatcher->addPath(m_logPath))
        qCDebug(lcSessionStore) << "The log cannot be watched:" << m_logPath;
    m_watchedFile = atPath;
    return true;
}

void SessionStoreLogWatcher::reload()
{
    m_debounceTimer->stop();
    m_maxDelayTimer->stop();
    try {
        m_readings->readOn(m_logPath);
    } catch (const Error &error) {
        qCDebug(lcSessionStore) << "Reload skipped:" << error.localizedDescription();
        return; // the next write tries again
    }
    m_onReading();
}
