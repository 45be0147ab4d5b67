#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

// A time window that runs onExpired once its duration has passed since the last restart(),
// unless cancel() came first. Time is measured on the boot clock, which keeps counting while the
// machine sleeps: the timer wakes at least once a second to compare against it.
class CompanionServerWindow : public QObject
{
    Q_OBJECT

public:
    CompanionServerWindow(std::chrono::milliseconds duration, std::function<void()> onExpired,
                          QObject *parent = nullptr);

    void restart();
    void cancel();

private:
    static qint64 bootClockMs();
    void armForRemainingTime();
    void onTimer();

    std::chrono::milliseconds m_duration;
    std::function<void()> m_onExpired;
    qint64 m_deadlineMs = 0;
    QTimer m_timer;
};
