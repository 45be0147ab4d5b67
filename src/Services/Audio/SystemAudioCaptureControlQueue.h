#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The capture's control thread: runs one piece of delayed work at a time. Scheduling replaces the
// work still waiting, so a burst of requests ends in one run after the last of them.
class SystemAudioCaptureControlQueue
{
public:
    SystemAudioCaptureControlQueue();
    ~SystemAudioCaptureControlQueue();
    SystemAudioCaptureControlQueue(const SystemAudioCaptureControlQueue &) = delete;
    SystemAudioCaptureControlQueue &operator=(const SystemAudioCaptureControlQueue &) = delete;

    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    // Drops the waiting work; work already running goes on.
    void cancel();
    // Drops the waiting work, waits for running work and ends the thread. Idempotent.
    void shutdown();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_pending;
    std::chrono::steady_clock::time_point m_due;
    bool m_stopping = false;
    std::thread m_thread;
};
