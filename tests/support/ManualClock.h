#pragma once

#include "Extensions/Clock.h"

#include <atomic>

// A clock that moves only when a test says so; starts at an arbitrary fixed point.
class ManualClock final : public Clock
{
public:
    time_point now() const override { return time_point(duration(m_ticks.load())); }
    void advance(duration by) { m_ticks += by.count(); }

private:
    std::atomic<duration::rep> m_ticks{duration(std::chrono::hours(1)).count()};
};

// A clock that counts the time the computer was suspended, as the kernel's boot-time clock does,
// over a manual clock that stands for the steady one: it moves with that clock, and also by every
// suspend the test makes, during which that clock stands still.
class ManualBootClock final : public Clock
{
public:
    explicit ManualBootClock(const Clock &awake) : m_awake(awake) {}
    time_point now() const override { return m_awake.now() + duration(m_suspended.load()); }
    void suspend(duration asleep) { m_suspended += asleep.count(); }

private:
    const Clock &m_awake;
    std::atomic<duration::rep> m_suspended{0};
};
