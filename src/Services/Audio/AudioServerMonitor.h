#pragma once

#include "Extensions/Scheduler.h"
#include "Extensions/SerialWorkQueue.h"
#include "Platform/AudioSystem.h"

#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

// Follows the connection to the audio server. When the audio system reports the server lost, it
// says so and tries to connect again, after a pause that doubles from firstRetryPause up to
// longestRetryPause and then stays there, until a server answers; then it says that the server is
// back. It tries for as long as it takes: a server may come back after minutes (a restarted
// desktop session, an audio package upgraded).
//
// Thread: made, used and signalling on the main thread; the audio system's notice is handed over to
// it. Each attempt is one reconnect() of the audio system on a thread the monitor owns, since a
// server that is starting, or accepts without answering, holds an attempt until the audio system
// gives up; its result comes back to the main thread, and the pause before the next attempt starts
// from there. One attempt runs at a time. The monitor's destructor abandons the one under way and
// waits for it to return, which it does promptly: quitting never waits for a server that hangs.
class AudioServerMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstRetryPause{250};
    static constexpr std::chrono::milliseconds longestRetryPause{4000};

    // The pause before reconnection attempt n (1 for the first).
    static std::chrono::milliseconds retryPause(int attempt);

    // audioSystem and scheduler must outlive the monitor.
    AudioServerMonitor(std::shared_ptr<AudioSystem> audioSystem, Scheduler &scheduler, QObject *parent = nullptr);
    ~AudioServerMonitor() override;

    // From the report of a loss until a reconnection succeeds.
    bool isServerLost() const { return m_isServerLost; }
    // From the start of a reconnection attempt until its result has been taken in.
    bool isAttemptRunning() const { return m_isAttemptRunning; }

signals:
    // Main thread. serverLost comes once per loss, serverReturned once per return after it.
    void serverLost();
    void serverReturned();

private:
    void handleLoss();
    void scheduleAttempt();
    void startAttempt();
    void finishAttempt(bool connected);

    const std::shared_ptr<AudioSystem> m_audioSystem;
    Scheduler &m_scheduler;
    std::optional<int> m_changeListener;
    bool m_isServerLost = false;
    int m_attempts = 0; // made since the loss
    bool m_isAttemptRunning = false;
    // A loss reported while the attempt ran: the connection it made, if any, has ended already.
    bool m_lostDuringAttempt = false;
    Scheduler::Task m_nextAttempt;
    std::stop_source m_abandonAttempts;
    SerialWorkQueue m_attemptThread; // last: it goes first, waiting for the attempt under way
};
