#include "support/FakeProcessRunner.h"

void FakeProcessRunner::setOutcome(std::function<Outcome(const Invocation &)> outcome)
{
    std::lock_guard lock(m_mutex);
    m_outcome = std::move(outcome);
}

void FakeProcessRunner::setDetachedStartError(std::optional<QString> error)
{
    std::lock_guard lock(m_mutex);
    m_detachedStartError = std::move(error);
}

QList<FakeProcessRunner::Call> FakeProcessRunner::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeProcessRunner::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

ProcessRunner::Outcome FakeProcessRunner::run(const Invocation &invocation)
{
    std::function<Outcome(const Invocation &)> outcome;
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({invocation, false});
        outcome = m_outcome;
    }
    return outcome ? outcome(invocation) : Outcome{};
}

std::optional<QString> FakeProcessRunner::startDetached(const Invocation &invocation)
{
    std::lock_guard lock(m_mutex);
    m_calls.append({invocation, true});
    return m_detachedStartError;
}
