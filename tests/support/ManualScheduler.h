#pragma once

#include "Extensions/Scheduler.h"
#include "ManualClock.h"

#include <QList>
#include <functional>
#include <memory>

// A scheduler on a ManualClock: work runs only when the test advances the clock past its time,
// in the order of those times (work scheduled for the same time in the order it was scheduled),
// on the calling thread.
class ManualScheduler final : public Scheduler
{
public:
    Task schedule(Clock::duration delay, std::function<void()> work) override;
    const Clock &clock() const override { return m_clock; }

    // Moves the clock forward by `by`, stopping at each piece of work that falls due on the way to
    // run it (work that this schedules runs too when it falls due within the span).
    void advance(Clock::duration by);
    // Runs what is due now without moving the clock.
    void runDue() { advance(Clock::duration::zero()); }

    // Work not yet run and not cancelled.
    int pendingCount() const;
    // When the next pending work falls due, from now; nothing when none is pending.
    std::optional<Clock::duration> nextDue() const;

    ManualClock &manualClock() { return m_clock; }

private:
    struct Entry
    {
        Clock::time_point due;
        quint64 order;
        std::shared_ptr<bool> cancelled;
        std::function<void()> work;
    };
    void prune();

    ManualClock m_clock;
    QList<Entry> m_entries;
    quint64 m_nextOrder = 0;
};
