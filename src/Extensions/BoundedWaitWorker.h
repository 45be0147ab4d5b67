#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Blocking work that may hang in the file system for good (a read on a network file system that no
// longer answers), run one piece at a time in the order given on a thread of its own, which its
// owner waits for only so long when it goes: such work cannot keep the program from quitting.
// Work not started by then is dropped; a piece still running then is left to end with the
// process. Work must therefore hold everything it uses and nothing of its owner: results go back
// through runOnMain with a QPointer.
//
// Threads: run() on the owner's thread; the work runs on the worker's thread, which starts with
// the first piece.
class BoundedWaitWorker
{
public:
    // waitAtEnd: how long the destructor waits for a piece under way.
    explicit BoundedWaitWorker(std::chrono::milliseconds waitAtEnd);
    ~BoundedWaitWorker();

    BoundedWaitWorker(const BoundedWaitWorker &) = delete;
    BoundedWaitWorker &operator=(const BoundedWaitWorker &) = delete;

    void run(std::function<void()> work);

private:
    struct Queue;

    const std::chrono::milliseconds m_waitAtEnd;
    std::shared_ptr<Queue> m_queue; // shared with the thread, which may outlive the worker
    std::thread m_thread;
};
