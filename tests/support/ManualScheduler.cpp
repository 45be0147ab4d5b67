#include "ManualScheduler.h"

#include <algorithm>

Scheduler::Task ManualScheduler::schedule(Clock::duration delay, std::function<void()> work)
{
    auto cancelled = std::make_shared<bool>(false);
    m_entries.append(Entry{m_clock.now() + std::max(delay, Clock::duration::zero()), m_nextOrder++, cancelled,
                           std::move(work)});
    return Task(std::move(cancelled));
}

void ManualScheduler::prune()
{
    m_entries.removeIf([](const Entry &entry) { return *entry.cancelled; });
}

void ManualScheduler::advance(Clock::duration by)
{
    const Clock::time_point target = m_clock.now() + by;
    for (;;) {
        prune();
        const auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_entries.end() || next->due > target)
            break;
        if (next->due > m_clock.now())
            m_clock.advance(next->due - m_clock.now());
        Entry entry = std::move(*next);
        m_entries.erase(next);
        if (!*entry.cancelled)
            entry.work();
    }
    if (target > m_clock.now())
        m_clock.advance(target - m_clock.now());
}

int ManualScheduler::pendingCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return !*e.cancelled; }));
}

std::optional<Clock::duration> ManualScheduler::nextDue() const
{
    std::optional<Clock::time_point> earliest;
    for (const Entry &entry : m_entries)
        if (!*entry.cancelled && (!earliest || entry.due < *earliest))
            earliest = entry.due;
    if (!earliest)
        return std::nullopt;
    return *earliest - m_clock.now();
}
