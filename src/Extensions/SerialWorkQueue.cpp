#include "Extensions/SerialWorkQueue.h"

#include <future>

SerialWorkQueue::SerialWorkQueue() : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state] { run(state); });
}

SerialWorkQueue::~SerialWorkQueue()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
        m_state->work.clear();
    }
    m_state->changed.notify_all();
    if (isCurrentThread())
        m_thread.detach(); // destroyed from its own work: the thread ends when that work returns
    else
        m_thread.join();
}

bool SerialWorkQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closing)
            return false;
        m_state->work.push_back(std::move(work));
    }
    m_state->changed.notify_one();
    return true;
}

void SerialWorkQueue::sync()
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (async([done] { done->set_value(); }))
        finished.wait();
}

void SerialWorkQueue::run(const std::shared_ptr<State> &state)
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->closing || !state->work.empty(); });
            if (state->closing)
                return;
            work = std::move(state->work.front());
            state->work.pop_front();
        }
        work();
    }
}
