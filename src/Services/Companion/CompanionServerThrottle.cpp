#include "Services/Companion/CompanionServerThrottle.h"

#include <arpa/inet.h>
#include <cstring>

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
} // namespace

CompanionServerThrottle::CompanionServerThrottle(const Clock &clock, Policy policy)
    : m_clock(clock), m_policy(policy)
{
}

QString CompanionServerThrottle::peerOf(const QString &address)
{
    in6_addr bytes{};
    if (::inet_pton(AF_INET6, address.toLatin1().constData(), &bytes) != 1)
        return address;
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&bytes)) {
        ::inet_ntop(AF_INET, &bytes.s6_addr[12], text, sizeof text);
        return QString::fromLatin1(text);
    }
    std::memset(&bytes.s6_addr[8], 0, 8);
    ::inet_ntop(AF_INET6, &bytes, text, sizeof text);
    return QString::fromLatin1(text) + QStringLiteral("/64");
}

bool CompanionServerThrottle::isRefused(const QString &address)
{
    const Clock::time_point now = m_clock.now();
    if (now < m_everyoneRefusedUntil)
        return true;
    const auto it = m_peers.constFind(peerOf(address));
    return it != m_peers.constEnd() && now < it->refusedUntil;
}

CompanionServerThrottle::Lockouts CompanionServerThrottle::recordFailure(const QString &address)
{
    const Clock::time_point now = m_clock.now();
    if (m_peers.size() > kSweepThreshold)
        forgetExpired(now);
    Lockouts started;
    started.everyone = recordOverallFailure(now);
    Peer &record = m_peers[peerOf(address)];
    forgetOlderThan(record.failures, now, m_policy.window);
    record.failures.push_back(now);
    if (int(record.failures.size()) >= m_policy.maxFailures) {
        record.failures.clear();
        record.refusedUntil = now + m_policy.lockout;
        started.peer = true;
    }
    return started;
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
    m_peers.remove(peerOf(address));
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
