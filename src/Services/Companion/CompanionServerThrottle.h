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
// - An address that has sent the right code since the program started (the paired phone) is out of
//   both: it answers only to its own count of wrong codes, with the same limit, kept for that
//   address alone, and its wrong codes count towards no other limit. Otherwise any device on the
//   network could keep the phone out by sending wrong codes from many addresses, or from the
//   phone's own /64 (all link-local addresses share one).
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
    // Why an address is refused without its code being looked at.
    enum class Refusal { none, peerLockedOut, everyoneLockedOut };

    // clock must outlive the throttle.
    CompanionServerThrottle(const Clock &clock, Policy policy);

    // address: the peer's address as text (IPv4 dotted, IPv6 in any of its forms).
    Refusal refusal(const QString &address);
    bool isRefused(const QString &address) { return refusal(address) != Refusal::none; }
    Lockouts recordFailure(const QString &address);
    // The right code: from now on the address answers to its own count only, which the first right
    // code starts and later ones do not reset.
    void recordSuccess(const QString &address);
    const Policy &policy() const { return m_policy; }

    // What the wrong codes of an address count against, as the log names it: the address itself
    // once it has sent the right code, else peerOf(address).
    QString counterOf(const QString &address) const;

    // The peer an address counts as: an IPv6 address's /64 ("2001:db8:1:2::/64"), any other
    // address itself (an IPv4-mapped IPv6 address as its IPv4 address).
    static QString peerOf(const QString &address);
    // One text for each address, whatever form it came in (an IPv4-mapped IPv6 address as its
    // IPv4 address); a text that is no address stays as it is.
    static QString canonicalAddress(const QString &address);

private:
    struct Peer
    {
        std::deque<Clock::time_point> failures;
        Clock::time_point refusedUntil;
    };
    void forgetExpired(Clock::time_point now);
    bool recordOverallFailure(Clock::time_point now);
    // True when this failure locks the peer out.
    bool recordPeerFailure(Peer &peer, Clock::time_point now);

    const Clock &m_clock;
    Policy m_policy;
    // Peers that have not sent the right code, by peerOf().
    QHash<QString, Peer> m_peers;
    // Addresses that have sent the right code, by canonicalAddress(). It grows only by addresses
    // that knew the code, and is kept for the whole run.
    QHash<QString, Peer> m_provenAddresses;
    std::deque<Clock::time_point> m_overallFailures;
    Clock::time_point m_everyoneRefusedUntil;
};
