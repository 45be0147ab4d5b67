#pragma once

#include "Extensions/Clock.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>

// Wrong pair codes per peer address: after maxFailures wrong codes within window, the address is
// refused for lockout, so that the 10^8 codes cannot be tried in hours. An address that has not
// failed is never held back. Times are read on the clock given.
// Thread: one thread at a time (the server's main thread).
class CompanionServerThrottle
{
public:
    struct Policy
    {
        int maxFailures = 10;
        std::chrono::milliseconds window{60000};
        std::chrono::milliseconds lockout{60000};
    };
    // clock must outlive the throttle.
    CompanionServerThrottle(const Clock &clock, Policy policy);

    bool isRefused(const QString &peer);
    // Returns true when this failure starts a lockout of the peer.
    bool recordFailure(const QString &peer);
    void recordSuccess(const QString &peer);
    std::chrono::milliseconds lockout() const { return m_policy.lockout; }

private:
    struct Peer
    {
        std::deque<Clock::time_point> failures;
        Clock::time_point refusedUntil;
    };
    void forgetExpired(Clock::time_point now);

    const Clock &m_clock;
    Policy m_policy;
    QHash<QString, Peer> m_peers;
};
