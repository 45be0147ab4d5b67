#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A serial queue of work on a thread of its own: the microphone capture's cycles run here, one at
// a time and in order, away from the audio server's callback thread.
class SerialWorkQueue
{
public:
    SerialWorkQueue();
    // Drops work not yet started and waits for the running one (unless called from it).
    ~SerialWorkQueue();

    SerialWorkQueue(const SerialWorkQueue &) = delete;
    SerialWorkQueue &operator=(const SerialWorkQueue &) = delete;

    // Queues work; false when the queue is closing and the work was dropped.
    bool async(std::function<void()> work);
    // Waits until everything queued before this call has run (not from the queue's own thread).
    void sync();
    bool isCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    // Shared with the thread, so that a queue destroyed from its own work leaves it intact.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> work;
        bool closing = false;
    };
    static void run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
