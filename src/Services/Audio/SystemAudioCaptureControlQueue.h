#pragma once

#include "Extensions/Clock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The capture's control thread: runs one piece of delayed work at a time. Scheduling replaces the
// work still waiting, so a burst of requests ends in one run after the last of them. Delays are
// measured on the clock given; the thread reads it at least every clockPollInterval while work
// waits, so that a clock that jumps (a test's, or one counting a sleep) is noticed.
//
// Threads: schedule, cancel and shutdown may be called from any thread but the control thread's
// own work (shutdown there would wait for itself); the work runs on the control thread.
class SystemAudioCaptureControlQueue
{
public:
    static constexpr std::chrono::milliseconds clockPollInterval{50};

    // clock must outlive the queue.
    explicit SystemAudioCaptureControlQueue(const Clock &clock);
    ~SystemAudioCaptureControlQueue();
    SystemAudioCaptureControlQueue(const SystemAudioCaptureControlQueue &) = delete;
    SystemAudioCaptureControlQueue &operator=(const SystemAudioCaptureControlQueue &) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    // Drops the waiting work; work already running goes on.
    void cancel();
    // Drops the waiting work, waits for running work and ends the thread. Idempotent.
    void shutdown();
    // No work waits and none runs: nothing happens until the next schedule().
    bool isIdle() const;

private:
    void run();

    const Clock &m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_pending;
    Clock::time_point m_due;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};
