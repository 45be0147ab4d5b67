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
