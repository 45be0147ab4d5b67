#include "Services/Companion/CompanionServerThrottle.h"

#include <arpa/inet.h>
#include <cstring>
#include <optional>

namespace {
// Forgotten peers cost nothing; the table is swept when it grows past this size, and never holds
// more than kMaximumPeers (a host rotating through addresses must not grow it without end).
constexpr qsizetype kSweepThreshold = 256;
constexpr qsizetype kMaximumPeers = 4096;

// Drops the failures that have left the window ending now.
void forgetOlderThan(std::deque<Clock::time_point> &failures, Clock::time_point now, Clock::duration window)
{
    while (!failures.empty() && failures.front() <= now - window)
        failures.pop_front();
}

std::optional<in6_addr> ipv6Bytes(const QString &address)
{
    in6_addr bytes{};
    if (::inet_pton(AF_INET6, address.toLatin1().constData(), &bytes) != 1)
        return std::nullopt;
    return bytes;
}

QString mappedIpv4Text(const in6_addr &bytes)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bytes.s6_addr[12], text, sizeof text);
    return QString::fromLatin1(text);
}

QString ipv6Text(const in6_addr &bytes)
{
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &bytes, text, sizeof text);
    return QString::fromLatin1(text);
}
} // namespace

CompanionServerThrottle::CompanionServerThrottle(const Clock &clock, Policy policy)
    : m_clock(clock), m_policy(policy)
{
}

QString CompanionServerThrottle::peerOf(const QString &address)
{
    std::optional<in6_addr> bytes = ipv6Bytes(address);
    if (!bytes)
        return address;
    if (IN6_IS_ADDR_V4MAPPED(&*bytes))
        return mappedIpv4Text(*bytes);
    std::memset(&bytes->s6_addr[8], 0, 8);
    return ipv6Text(*bytes) + QStringLiteral("/64");
}

QString CompanionServerThrottle::canonicalAddress(const QString &address)
{
    const std::optional<in6_addr> bytes = ipv6Bytes(address);
    if (!bytes)
        return address;
    return IN6_IS_ADDR_V4MAPPED(&*bytes) ? mappedIpv4Text(*bytes) : ipv6Text(*bytes);
}

QString CompanionServerThrottle::counterOf(const QString &address) const
{
    const QString canonical = canonicalAddress(address);
    return m_provenAddresses.contains(canonical) ? canonical : peerOf(address);
}

CompanionServerThrottle::Refusal CompanionServerThrottle::refusal(const QString &address)
{
    const Clock::time_point now = m_clock.now();
    const auto proven = m_provenAddresses.constFind(canonicalAddress(address));
    if (proven != m_provenAddresses.constEnd())
        return now < proven->refusedUntil ? Refusal::peerLockedOut : Refusal::none;
    if (now < m_everyoneRefusedUntil)
        return Refusal::everyoneLockedOut;
    const auto it = m_peers.constFind(peerOf(address));
    return it != m_peers.constEnd() && now < it->refusedUntil ? Refusal::peerLockedOut : Refusal::none;
}

CompanionServerThrottle::Lockouts CompanionServerThrottle::recordFailure(const QString &address)
{
    const Clock::time_point now = m_clock.now();
    Lockouts started;
    const auto proven = m_provenAddresses.find(canonicalAddress(address));
    if (proven != m_provenAddresses.end()) {
        started.peer = recordPeerFailure(*proven, now);
        return started;
    }
    if (m_peers.size() > kSweepThreshold)
        forgetExpired(now);
    started.everyone = recordOverallFailure(now);
    started.peer = recordPeerFailure(m_peers[peerOf(address)], now);
    return started;
}

bool CompanionServerThrottle::recordPeerFailure(Peer &peer, Clock::time_point now)
{
    forgetOlderThan(peer.failures, now, m_policy.window);
    peer.failures.push_back(now);
    if (int(peer.failures.size()) < m_policy.maxFailures)
        return false;
    peer.failures.clear();
    peer.refusedUntil = now + m_policy.lockout;
    return true;
}

// True when this failure is the one that reaches the limit across all peers.
bool CompanionServerThrottle::recordOverallFailure(Clock::time_point now)
{
    forgetOlderThan(m_overallFailures, now, m_policy.overallWindow);
    m_overallFailures.push_back(now);
    if (int(m_overallFailures.size()) < m_policy.maxFailuresOverall)
        return false;
    m_overallFailures.clear();
    m_everyoneRefusedUntil = now + m_policy.overallWindow;
    return true;
}

void CompanionServerThrottle::recordSuccess(const QString &address)
{
    const QString canonical = canonicalAddress(address);
    // The first right code starts the address's own count; later ones leave it as it is, or
    // whoever shares the phone's address could guess on between two of its requests without end.
    if (!m_provenAddresses.contains(canonical))
        m_provenAddresses.insert(canonical, Peer{});
    // An IPv4 address was its own peer, which is never looked at again. The /64 of an IPv6 address
    // keeps its count: the right code from one address says nothing of its neighbours.
    m_peers.remove(canonical);
}

void CompanionServerThrottle::forgetExpired(Clock::time_point now)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        const bool recentFailure =
            !it->failures.empty() && it->failures.back() > now - m_policy.window;
        if (!recentFailure && now >= it->refusedUntil)
            it = m_peers.erase(it);
        else
            ++it;
    }
    while (m_peers.size() > kMaximumPeers)
        m_peers.erase(m_peers.begin());
}
