#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <memory>

// Runs the Qt event loop until condition holds or timeoutMs passes; returns whether it held.
// Used to wait for queued work in tests without asserting on wall time.
inline bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the Qt event loop for ms milliseconds.
inline void processEventsFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// Runs the Qt event loop until everything posted to this thread before the call has been
// delivered (a mark posted now comes after it, in order); returns whether it was. For a check
// that something queued (a runOnMain call, a queued signal) did not happen or did no harm.
inline bool processPostedEvents(int timeoutMs = 10000)
{
    auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return processEventsUntil([&] { return *delivered; }, timeoutMs);
}
