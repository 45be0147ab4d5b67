#include "Services/Companion/CompanionServerWindow.h"

#include <algorithm>
#include <ctime>

namespace {
// The steady timer pauses while the machine sleeps; waking at least this often lets the window
// notice a sleep that has used up its time.
constexpr qint64 kLongestSliceMs = 1000;
}

CompanionServerWindow::CompanionServerWindow(std::chrono::milliseconds duration,
                                             std::function<void()> onExpired, QObject *parent)
    : QObject(parent), m_duration(duration), m_onExpired(std::move(onExpired))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CompanionServerWindow::onTimer);
}

void CompanionServerWindow::restart()
{
    m_deadlineMs = bootClockMs() + m_duration.count();
    armForRemainingTime();
}

void CompanionServerWindow::cancel()
{
    m_timer.stop();
}

qint64 CompanionServerWindow::bootClockMs()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void CompanionServerWindow::armForRemainingTime()
{
    const qint64 remaining = m_deadlineMs - bootClockMs();
    m_timer.start(int(std::clamp<qint64>(remaining, 0, kLongestSliceMs)));
}

void CompanionServerWindow::onTimer()
{
    if (bootClockMs() < m_deadlineMs) {
        armForRemainingTime();
        return;
    }
    if (m_onExpired)
        m_onExpired();
}
