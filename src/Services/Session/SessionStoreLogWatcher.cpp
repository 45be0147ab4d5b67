#include "Services/Session/SessionStoreLogWatcher.h"

#include "Extensions/Error.h"

#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcLogWatcher, "com.pallwyn.app.SessionStore")

SessionStoreLogWatcher::SessionStoreLogWatcher(QString logPath, std::chrono::milliseconds debounceInterval,
                                               SnapshotHandler onSnapshot)
    : m_logPath(std::move(logPath)),
      m_onSnapshot(std::move(onSnapshot)),
      m_fileWatcher(new QFileSystemWatcher(this)),
      m_debounceTimer(new QTimer(this))
{
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(debounceInterval);
    connect(m_debounceTimer, &QTimer::timeout, this, &SessionStoreLogWatcher::reload);
    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, &SessionStoreLogWatcher::logChanged);
    if (!m_fileWatcher->addPath(m_logPath))
        qCDebug(lcLogWatcher) << "The log cannot be watched:" << m_logPath;
}

void SessionStoreLogWatcher::logChanged()
{
    // Every change restarts the delay: a burst of writes leads to one reload after its last write.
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
