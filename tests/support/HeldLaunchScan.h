#pragma once

#include "support/AppStateHarness.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

// Holds the harness's launch scan before it reads the log whose path contains `where`, until
// release() (or, so that a scan held where it must not be cannot hang the test, until a generous
// limit has passed). The scan may outlive the test: everything it touches is shared with it.
class HeldLaunchScan
{
public:
    static constexpr std::chrono::seconds limit{20};

    HeldLaunchScan(AppStateHarness &app, const QString &where) : m_state(std::make_shared<State>())
    {
        *app.beforeScanReadsLog = [state = m_state, where](const QString &log) {
            if (!log.contains(where))
                return;
            std::call_once(state->once, [&] { state->held.set_value(); });
            if (state->releasedFuture.wait_for(limit) == std::future_status::timeout)
                state->timedOut = true;
            state->passed = true;
        };
    }
    ~HeldLaunchScan() { release(); }
    HeldLaunchScan(const HeldLaunchScan &) = delete;
    HeldLaunchScan &operator=(const HeldLaunchScan &) = delete;

    // Whether the scan has come to the log and waits there (false once the limit has passed).
    bool waitUntilHeld() const { return m_state->heldFuture.wait_for(limit) == std::future_status::ready; }
    // Whether the scan went on past the log, and whether only because the limit passed.
    bool passed() const { return m_state->passed; }
    bool timedOut() const { return m_state->timedOut; }
    void release()
    {
        std::call_once(m_released, [this] { m_state->released.set_value(); });
    }

private:
    struct State
    {
        std::once_flag once;
        std::promise<void> held;
        std::shared_future<void> heldFuture = held.get_future().share();
        std::promise<void> released;
        std::shared_future<void> releasedFuture = released.get_future().share();
        std::atomic<bool> passed{false};
        std::atomic<bool> timedOut{false};
    };
    std::shared_ptr<State> m_state;
    std::once_flag m_released;
};
