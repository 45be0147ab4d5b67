#pragma once

#include "Extensions/Clock.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

// A deadline that runs onExpired once duration has passed on the clock since the last restart(),
// unless cancel() came first. The clock decides when that is; the timer only wakes the deadline at
// least every longestSlice to look at it, so that a clock which counts on while the machine sleeps
// (or a test's manual clock) is followed although the timer itself stands still meanwhile.
//
// Thread: made, restarted and cancelled on one thread (the server's main thread); onExpired runs
// on that thread.
class CompanionServerDeadline : public QObject
{
    Q_OBJECT

public:
    // The longest the timer sleeps between two looks at the clock, unless told otherwise.
    static constexpr std::chrono::milliseconds defaultLongestSlice{1000};

    // clock must outlive the deadline.
    CompanionServerDeadline(const Clock &clock, std::function<void()> onExpired, std::chrono::milliseconds duration,
                            std::chrono::milliseconds longestSlice = defaultLongestSlice, QObject *parent = nullptr);

    void restart();
    void cancel();

private:
    void armForRemainingTime();
    void onTimer();

    const Clock &m_clock;
    const std::function<void()> m_onExpired;
    const std::chrono::milliseconds m_duration;
    const std::chrono::milliseconds m_longestSlice;
    Clock::time_point m_deadline;
    QTimer m_timer;
};
