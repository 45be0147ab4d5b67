#include "Extensions/SerialWorkQueue.h"

#include <future>

SerialWorkQueue::SerialWorkQueue() : m_thread([this] { run(); }) {}

SerialWorkQueue::~SerialWorkQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_work.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

bool SerialWorkQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return false;
        m_work.push_back(std::move(work));
    }
    m_changed.notify_one();
    return true;
}

void SerialWorkQueue::sync()
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (async([done] { done->set_value(); }))
        finished.wait();
}

void SerialWorkQueue::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_closing || !m_work.empty(); });
            if (m_closing)
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
    }
}
