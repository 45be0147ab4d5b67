#include "Services/Audio/AudioServerMonitor.h"

#include "Extensions/MainThread.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcServerMonitor, "com.pallwyn.app.AudioServerMonitor")
}

std::chrono::milliseconds AudioServerMonitor::retryPause(int attempt)
{
    std::chrono::milliseconds pause = firstRetryPause;
    for (int n = 1; n < attempt && pause < longestRetryPause; ++n)
        pause *= 2;
    return std::min(pause, longestRetryPause);
}

AudioServerMonitor::AudioServerMonitor(std::shared_ptr<AudioSystem> audioSystem, Scheduler &scheduler,
                                       QObject *parent)
    : QObject(parent),
      m_audioSystem(std::move(audioSystem)),
      m_scheduler(scheduler)
{
    QPointer<AudioServerMonitor> self(this);
    m_changeListener = m_audioSystem->addChangeListener([self](AudioSystem::Change change) {
        // On the audio system's thread: only hand the notice over.
        if (change == AudioSystem::Change::serverLost)
            runOnMain(self, [self] { self->handleLoss(); });
    });
}

AudioServerMonitor::~AudioServerMonitor()
{
    if (m_changeListener)
        m_audioSystem->removeChangeListener(*m_changeListener);
    // An attempt that waits for a server that hangs would hold the thread's end, and with it the
    // program's, until the audio system gave up.
    m_abandonAttempts.request_stop();
}

void AudioServerMonitor::handleLoss()
{
    if (m_isServerLost) {
        if (m_isAttemptRunning)
            m_lostDuringAttempt = true;
        return;
    }
    qCWarning(lcServerMonitor) << "Lost the audio server; reconnecting";
    m_isServerLost = true;
    m_attempts = 0;
    emit serverLost();
    scheduleAttempt();
}

void AudioServerMonitor::scheduleAttempt()
{
    m_nextAttempt = m_scheduler.schedule(retryPause(m_attempts + 1), [this] { startAttempt(); });
}

void AudioServerMonitor::startAttempt()
{
    ++m_attempts;
    m_isAttemptRunning = true;
    m_lostDuringAttempt = false;
    QPointer<AudioServerMonitor> self(this);
    m_attemptThread.async([self, audioSystem = m_audioSystem, stop = m_abandonAttempts.get_token()] {
        const bool connected = audioSystem->reconnect(stop);
        runOnMain(self, [self, connected] { self->finishAttempt(connected); });
    });
}

void AudioServerMonitor::finishAttempt(bool connected)
{
    m_isAttemptRunning = false;
    if (!connected || m_lostDuringAttempt) {
        qCDebug(lcServerMonitor) << "No audio server yet (attempt" << m_attempts << ")";
        scheduleAttempt();
        return;
    }
    qCInfo(lcServerMonitor) << "The audio server is back after" << m_attempts << "attempt(s)";
    m_isServerLost = false;
    emit serverReturned();
}
