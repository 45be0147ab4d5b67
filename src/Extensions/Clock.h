#pragma once

#include <chrono>

// The injectable monotonic clock of the application: every time-out, debounce, window and schedule
// reads one, so that tests can move time by hand instead of waiting. The steady clock stands still
// while the computer sleeps; spans a person counts in real time (a session's elapsed time, the
// companion's pairing windows) read a clock that goes on counting then (Platform's LinuxBootClock).
// Wall-clock time (QDateTime) is only for timestamps that are written or shown.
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
