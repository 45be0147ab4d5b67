#include "Services/Companion/CompanionServerThrottle.h"

namespace {
// Forgotten peers cost nothing; the table is swept when it grows past this size, and never holds
// more than kMaximumPeers (a host rotating through addresses must not grow it without end).
constexpr qsizetype kSweepThreshold = 256;
constexpr qsizetype kMaximumPeers = 4096;
}

CompanionServerThrottle::CompanionServerThrottle(const Clock &clock, Policy policy)
    : m_clock(clock), m_policy(policy)
{
}

bool CompanionServerThrottle::isRefused(const QString &peer)
{
    const auto it = m_peers.constFind(peer);
    return it != m_peers.constEnd() && m_clock.now() < it->refusedUntil;
}

bool CompanionServerThrottle::recordFailure(const QString &peer)
{
    const Clock::time_point now = m_clock.now();
    if (m_peers.size() > kSweepThreshold)
        forgetExpired(now);
    Peer &record = m_peers[peer];
    while (!record.failures.empty() && record.failures.front() <= now - m_policy.window)
        record.failures.pop_front();
    record.failures.push_back(now);
    if (int(record.failures.size()) < m_policy.maxFailures)
        return false;
    record.failures.clear();
    record.refusedUntil = now + m_policy.lockout;
    return true;
}

void CompanionServerThrottle::recordSuccess(const QString &peer)
{
    m_peers.remove(peer);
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
