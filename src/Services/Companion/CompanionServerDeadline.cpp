#include "Services/Companion/CompanionServerDeadline.h"

#include <algorithm>

CompanionServerDeadline::CompanionServerDeadline(const Clock &clock, std::function<void()> onExpired,
                                                 std::chrono::milliseconds duration,
                                                 std::chrono::milliseconds longestSlice, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_onExpired(std::move(onExpired)),
      m_duration(duration),
      m_longestSlice(longestSlice)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CompanionServerDeadline::onTimer);
}

void CompanionServerDeadline::restart()
{
    m_deadline = m_clock.now() + m_duration;
    armForRemainingTime();
}

void CompanionServerDeadline::cancel()
{
    m_timer.stop();
}

void CompanionServerDeadline::armForRemainingTime()
{
    using std::chrono::milliseconds;
    // Rounded up, so that the timer never wakes the deadline just before it is due.
    const milliseconds remaining = std::chrono::ceil<milliseconds>(m_deadline - m_clock.now());
    m_timer.start(std::clamp(remaining, milliseconds::zero(), m_longestSlice));
}

void CompanionServerDeadline::onTimer()
{
    if (m_clock.now() < m_deadline) {
        armForRemainingTime();
        return;
    }
    if (m_onExpired)
        m_onExpired();
}
