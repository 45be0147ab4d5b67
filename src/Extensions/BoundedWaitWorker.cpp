#include "Extensions/BoundedWaitWorker.h"

#include <QLoggingCategory>
#include <condition_variable>
#include <deque>
#include <mutex>

Q_LOGGING_CATEGORY(lcBoundedWaitWorker, "com.pallwyn.app.BoundedWaitWorker")

struct BoundedWaitWorker::Queue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    bool closing = false;
    bool finished = false; // the thread has left its loop

    void runUntilClosed()
    {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return closing || !work.empty(); });
                if (closing)
                    break;
                next = std::move(work.front());
                work.pop_front();
            }
            next();
        }
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
};

BoundedWaitWorker::BoundedWaitWorker(std::chrono::milliseconds waitAtEnd)
    : m_waitAtEnd(waitAtEnd), m_queue(std::make_shared<Queue>())
{
}

BoundedWaitWorker::~BoundedWaitWorker()
{
    std::deque<std::function<void()>> dropped;
    bool finished = true;
    {
        std::unique_lock lock(m_queue->mutex);
        m_queue->closing = true;
        dropped.swap(m_queue->work);
        m_queue->changed.notify_all();
        if (m_thread.joinable())
            finished = m_queue->changed.wait_for(lock, m_waitAtEnd, [this] { return m_queue->finished; });
    }
    if (!m_thread.joinable())
        return;
    if (finished) {
        m_thread.join();
        return;
    }
    qCWarning(lcBoundedWaitWorker, "Work still blocked after %lld ms; not waiting for it any longer",
              static_cast<long long>(m_waitAtEnd.count()));
    m_thread.detach(); // it holds the queue, not the worker; the process ends it
}

void BoundedWaitWorker::run(std::function<void()> work)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->work.push_back(std::move(work));
    }
    m_queue->changed.notify_one();
    if (!m_thread.joinable())
        m_thread = std::thread([queue = m_queue] { queue->runUntilClosed(); });
}
