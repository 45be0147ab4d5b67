#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>

// Wrong pair codes per peer address: after maxFailures wrong codes within window, the address is
// refused for lockout, so that the 10^8 codes cannot be tried in hours. An address that has not
// failed is never held back.
class CompanionServerThrottle
{
public:
    struct Policy
    {
        int maxFailures = 10;
        std::chrono::milliseconds window{60000};
        std::chrono::milliseconds lockout{60000};
    };
    using Clock = std::function<qint64()>; // milliseconds on a steady clock

    explicit CompanionServerThrottle(Policy policy, Clock clock = {});

    bool isRefused(const QString &peer);
    // Returns true when this failure starts a lockout of the peer.
    bool recordFailure(const QString &peer);
    void recordSuccess(const QString &peer);
    std::chrono::milliseconds lockout() const { return m_policy.lockout; }

private:
    struct Peer
    {
        std::deque<qint64> failures;
        qint64 refusedUntil = 0;
    };
    void forgetExpired(qint64 now);

    Policy m_policy;
    Clock m_clock;
    QHash<QString, Peer> m_peers;
};
