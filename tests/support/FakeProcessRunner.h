#pragma once

#include "Platform/ProcessRunner.h"

#include <QList>
#include <functional>
#include <mutex>

// Records every invocation, blocking or detached, in the order they arrive (from any thread), and
// answers from a script the test sets: by default every program starts and exits with status 0.
class FakeProcessRunner : public ProcessRunner
{
public:
    struct Call
    {
        Invocation invocation;
        bool detached = false;
    };

    // Answers run(); called on the thread that runs the program.
    void setOutcome(std::function<Outcome(const Invocation &)> outcome);
    // Answers startDetached(): nothing when the program starts, else the reason it did not.
    void setDetachedStartError(std::optional<QString> error);

    QList<Call> calls() const;
    void clearCalls();

    Outcome run(const Invocation &invocation) override;
    std::optional<QString> startDetached(const Invocation &invocation) override;

private:
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    std::function<Outcome(const Invocation &)> m_outcome;
    std::optional<QString> m_detachedStartError;
};
