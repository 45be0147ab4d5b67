#pragma once

#include "Extensions/Clock.h"

#include <functional>
#include <memory>

// Delayed work on the main thread, timed by an injectable clock: the elapsed-time tick, the
// screenshot checkmark, the pauses of a session start and the retries of a microphone switch all
// wait through it, so that tests drive them with a manual clock instead of waiting.
//
// Thread: schedule() and every handle operation are called on the main thread; the work runs there.
class Scheduler
{
public:
    // The handle of one scheduled piece of work. Cancelling it, or dropping the handle, makes sure
    // the work never starts; cancelling after the work ran does nothing. Move-only.
    class Task
    {
    public:
        Task() = default;
        explicit Task(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
        Task(Task &&other) noexcept : m_cancelled(std::move(other.m_cancelled)) {}
        Task &operator=(Task &&other) noexcept
        {
            if (this != &other) {
                cancel();
                m_cancelled = std::move(other.m_cancelled);
            }
            return *this;
        }
        Task(const Task &) = delete;
        Task &operator=(const Task &) = delete;
        ~Task() { cancel(); }

        void cancel()
        {
            if (m_cancelled)
                *m_cancelled = true;
            m_cancelled.reset();
        }
        // Lets the work run without this handle; it can no longer be cancelled. For work that
        // must run to restore what its starter changed, and checks by itself that it is wanted.
        void release() { m_cancelled.reset(); }
        // Whether this handle holds work (scheduled, running or run) that was not cancelled.
        explicit operator bool() const { return m_cancelled != nullptr; }

    private:
        std::shared_ptr<bool> m_cancelled;
    };

    virtual ~Scheduler() = default;

    // Runs work once on the main thread when delay has passed on clock() (a delay of zero or less:
    // on a later turn of the event loop, never inside this call).
    [[nodiscard]] virtual Task schedule(Clock::duration delay, std::function<void()> work) = 0;

    // The clock the delays are measured on.
    virtual const Clock &clock() const = 0;

    // The process-wide scheduler on the Qt event loop and Clock::steady(); lives for the whole run.
    static Scheduler &main();
};
