#pragma once

#include "Extensions/Clock.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>

// Wrong pair codes, so that the 10^8 codes cannot be tried in hours.
// - Per peer: after maxFailures wrong codes within window, the peer is refused for lockout. An
//   IPv4 address is one peer; an IPv6 address counts by its /64, since one host on a network can
//   take any address of its /64. A peer that has not failed is never held back.
// - Across all peers: past maxFailuresOverall wrong codes within overallWindow, every peer is
//   refused until overallWindow has passed, so that a guesser with many addresses gains nothing.
// Times are read on the clock given.
// Thread: one thread at a time (the server's main thread).
class CompanionServerThrottle
{
public:
    struct Policy
    {
        int maxFailures = 10;
        std::chrono::milliseconds window{60000};
        std::chrono::milliseconds lockout{60000};
        int maxFailuresOverall = 100;
        std::chrono::milliseconds overallWindow{600000};
    };
    // What a wrong code started.
    struct Lockouts
    {
        bool peer = false;
        bool everyone = false;
    };

    // clock must outlive the throttle.
    CompanionServerThrottle(const Clock &clock, Policy policy);

    // address: the peer's address as text (IPv4 dotted, IPv6 in any of its forms).
    bool isRefused(const QString &address);
    Lockouts recordFailure(const QString &address);
    void recordSuccess(const QString &address);
    const Policy &policy() const { return m_policy; }

    // The peer an address counts as: an IPv6 address's /64 ("2001:db8:1:2::/64"), any other
    // address itself (an IPv4-mapped IPv6 address as its IPv4 address).
    static QString peerOf(const QString &address);

private:
    struct Peer
    {
        std::deque<Clock::time_point> failures;
        Clock::time_point refusedUntil;
    };
    void forgetExpired(Clock::time_point now);
    bool recordOverallFailure(Clock::time_point now);

    const Clock &m_clock;
    Policy m_policy;
    QHash<QString, Peer> m_peers;
    std::deque<Clock::time_point> m_overallFailures;
    Clock::time_point m_everyoneRefusedUntil;
};
