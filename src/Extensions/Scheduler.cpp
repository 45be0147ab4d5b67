#include "Extensions/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

namespace {

// Precise timers: the one-second tick should not drift by the coarse timer's 5 %.
class EventLoopScheduler final : public Scheduler
{
public:
    Task schedule(Clock::duration delay, std::function<void()> work) override
    {
        auto cancelled = std::make_shared<bool>(false);
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
        QTimer::singleShot(std::max<std::chrono::milliseconds>(milliseconds, std::chrono::milliseconds(0)),
                           Qt::PreciseTimer, QCoreApplication::instance(),
                           [cancelled, work = std::move(work)] {
                               if (!*cancelled)
                                   work();
                           });
        return Task(std::move(cancelled));
    }

    const Clock &clock() const override { return Clock::steady(); }
};

} // namespace

Scheduler &Scheduler::main()
{
    static EventLoopScheduler scheduler;
    return scheduler;
}
