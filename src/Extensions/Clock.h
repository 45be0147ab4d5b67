#pragma once

#include <chrono>

// The one steady clock of the application: every time-out, debounce, window and schedule reads it,
// so that tests can move time by hand instead of waiting. Wall-clock time (QDateTime) is only for
// timestamps that are written or shown.
//
// Thread: now() may be called from any thread; implementations are thread-safe.
class Clock
{
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;

    // The process-wide real clock (std::chrono::steady_clock); lives for the whole run.
    static Clock &steady();
};
