#include "Services/Audio/SystemAudioCaptureControlQueue.h"

#include <algorithm>

SystemAudioCaptureControlQueue::SystemAudioCaptureControlQueue(const Clock &clock)
    : m_clock(clock), m_thread([this] { run(); })
{
}

SystemAudioCaptureControlQueue::~SystemAudioCaptureControlQueue()
{
    shutdown();
}

void SystemAudioCaptureControlQueue::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending = std::move(work);
        m_due = m_clock.now() + delay;
    }
    m_changed.notify_all();
}

void SystemAudioCaptureControlQueue::cancel()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_pending = nullptr;
    }
    m_changed.notify_all();
}

void SystemAudioCaptureControlQueue::shutdown()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
        m_pending = nullptr;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SystemAudioCaptureControlQueue::isIdle() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_pending && !m_running;
}

void SystemAudioCaptureControlQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stopping)
            return;
        if (!m_pending) {
            m_changed.wait(lock);
            continue;
        }
        if (const Clock::duration remaining = m_due - m_clock.now(); remaining > Clock::duration::zero()) {
            m_changed.wait_for(lock, std::min<Clock::duration>(remaining, clockPollInterval));
            continue;
        }
        std::function<void()> work = std::move(m_pending);
        m_pending = nullptr;
        m_running = true;
        lock.unlock();
        work();
        lock.lock();
        m_running = false;
    }
}
