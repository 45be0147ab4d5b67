#pragma once

#include "Services/Session/SessionLogCursor.h"
#include "Services/Session/SessionLogReadings.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QTimer;

// Follows changes of one log file and, once they have settled for the debounce interval, reads it
// and decodes what was appended to it since its last reading; while changes go on without
// settling, it reads the log at the latest maxReloadDelay after the first change it has not read
// yet. A log written anew (another file renamed over it, or removed and made again) is followed
// as soon as its folder or the old file shows the change; one written anew in place is read
// whole. Lives on a worker thread of its owner: the notices, the delay and the reading never
// touch the main thread.
class SessionStoreLogWatcher : public QObject
{
    Q_OBJECT

public:
    // Called on the watcher's thread each time a reading waits in `readings`.
    using ReadingHandler = std::function<void()>;

    // Follows the log from the moment it is made, so that no change is missed while it moves to
    // its thread; made on the owner's thread and then moved to the worker thread, where the
    // notices, the delay and the reading run. Its readings join `readings`.
    SessionStoreLogWatcher(QString logPath, std::shared_ptr<SessionLogReadings> readings,
                           std::chrono::milliseconds debounceInterval,
                           std::chrono::milliseconds maxReloadDelay, ReadingHandler onReading);

private:
    void logChanged();
    void folderChanged();
    // Watches the file the log's path holds now; true when it is not the one watched so far.
    bool watchFileAtPath();
    void reload();

    const QString m_logPath;
    const std::shared_ptr<SessionLogReadings> m_readings;
    const ReadingHandler m_onReading;
    std::optional<SessionLogCursor::File> m_watchedFile;
    QFileSystemWatcher *m_fileWatcher; // children: they move with the watcher to its thread
    QTimer *m_debounceTimer;
    QTimer *m_maxDelayTimer;
};
