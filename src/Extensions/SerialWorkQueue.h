#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A serial queue of work on a thread that the queue owns: the work runs there one piece at a
// time, in the order it was queued, away from the threads that queue it.
//
// Threads: async and sync may be called from any thread; the work runs on the queue's thread. The
// queue must not be destroyed by its own work: its destructor waits for that thread.
class SerialWorkQueue
{
public:
    SerialWorkQueue();
    // Drops work not yet started, waits for the running one and ends the thread.
    ~SerialWorkQueue();

    SerialWorkQueue(const SerialWorkQueue &) = delete;
    SerialWorkQueue &operator=(const SerialWorkQueue &) = delete;

    // Queues work; false when the queue is closing and the work was dropped.
    bool async(std::function<void()> work);
    // Waits until everything queued before this call has run (not from the queue's own thread).
    void sync();
    bool isCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    bool m_closing = false;
    std::thread m_thread; // last: it starts once everything it reads is there
};
