// The scan of every session log at launch: the sessions that were interrupted, and the transcripts
// of ended sessions that the program could not write before it ended.
#include "Models/AppState.h"

#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"

#include <QLoggingCategory>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcAppState)

namespace {

// How long a quit waits for the scan to come to a stop. Between two logs it stops at once; only a
// read or a write stuck in the file system lasts longer, and such a one is not waited for.
constexpr std::chrono::milliseconds kScanWaitAtQuit{1000};

} // namespace

void AppState::checkForInterruptedSessions(std::function<void()> done)
{
    const uint64_t scan = ++m_interruptedScan;
    if (!m_openedDuringScan)
        m_openedDuringScan = QStringList();
    QStringList ofThisRun;
    if (m_currentSession)
        ofThisRun.append(m_currentSession->dataDirectory);
    if (!m_launchScanWorker)
        m_launchScanWorker = std::make_unique<BoundedWaitWorker>(kScanWaitAtQuit);
    // The worker may outlive the state: it holds nothing of it but a guarded pointer.
    QPointer<AppState> self(this);
    m_launchScanWorker->run([self, root = Storage::pallwynRoot(), stop = m_stopWork.get_token(),
                             beforeEachLog = m_environment.beforeScanReadsLog, scan, ofThisRun, done = std::move(done)] {
        const SessionStoreLaunchScan::Result found = SessionStoreLaunchScan::scan(root, stop, beforeEachLog);
        runOnMain(self, [self, found, scan, ofThisRun, done] {
            if (!self->m_tearingDown)
                self->finishLaunchScan(scan, found, ofThisRun, done);
        });
    });
}

void AppState::finishLaunchScan(uint64_t scan, const SessionStoreLaunchScan::Result &found,
                                const QStringList &ofThisRun, const std::function<void()> &done)
{
    // A session of this run is finished by this run: its end and its transcript may be under way.
    const QStringList skipped = ofThisRun + m_openedDuringScan.value_or(QStringList());
    if (scan == m_interruptedScan)
        showInterruptedSessions(found.interrupted);
    QList<SessionStoreLaunchScan::EndedSession> earlier;
    for (const SessionStoreLaunchScan::EndedSession &session : found.ended)
        if (!skipped.contains(session.dataDirectory))
            earlier.append(session);
    if (earlier.isEmpty()) {
        if (done)
            done();
        return;
    }
    QPointer<AppState> self(this);
    m_launchScanWorker->run([self, earlier, stop = m_stopWork.get_token(), done] {
        SessionStoreLaunchScan::complete(earlier, stop);
        runOnMain(self, [self, done] {
            if (!self->m_tearingDown && done)
                done();
        });
    });
}

void AppState::showInterruptedSessions(QStringList found)
{
    // A session of this run that the scan caught before its end is not one that was interrupted.
    const QStringList openedDuringScan = std::exchange(m_openedDuringScan, std::nullopt).value_or(QStringList());
    for (const QString &folder : openedDuringScan)
        found.removeAll(folder);
    // Nothing in the panel shows these yet: the log is where a user or a coding agent finds them.
    for (const QString &folder : found)
        qCInfo(lcAppState, "Interrupted session (started, never ended): %s", qPrintable(folder));
    if (found != m_interruptedSessionDirs) {
        m_interruptedSessionDirs = found;
        emit interruptedSessionDirsChanged();
    }
    if (m_showRecoveryPrompt != !found.isEmpty()) {
        m_showRecoveryPrompt = !found.isEmpty();
        emit showRecoveryPromptChanged();
    }
}
