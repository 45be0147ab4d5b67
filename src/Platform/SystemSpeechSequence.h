#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>

// Thrown out of a blocking wait of the system speech layer when the waiting task was cancelled.
struct SpeechTaskCancelled
{
};

// A one-consumer sequence of values between threads: a producer yields values and finishes it
// (with or without an error); the consumer pulls them in order, blocking while none is there.
// With a limit, a lagging consumer loses the oldest values so that at most limit stay queued.
template <typename T>
class SystemSpeechSequence
{
public:
    explicit SystemSpeechSequence(size_t newestLimit = 0) : m_limit(newestLimit) {}

    // Adds a value; ignored once the sequence is finished. Safe from any thread.
    void yield(T value)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_values.push_back(std::move(value));
            while (m_limit && m_values.size() > m_limit)
                m_values.pop_front();
        }
        m_changed.notify_all();
    }

    // Ends the sequence after the values already in it; with an error, the consumer gets it then.
    void finish(std::exception_ptr error = nullptr)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_finished = true;
            m_error = error;
        }
        m_changed.notify_all();
    }

    bool isFinished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    // The next value; none at the end. Rethrows the finishing error; throws SpeechTaskCancelled
    // when stop is requested while waiting.
    std::optional<T> next(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, stop, [this] { return !m_values.empty() || m_finished; });
        if (stop.stop_requested())
            throw SpeechTaskCancelled{};
        if (!m_values.empty()) {
            T value = std::move(m_values.front());
            m_values.pop_front();
            return value;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return std::nullopt;
    }

    size_t queuedCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<T> m_values;
    size_t m_limit;
    bool m_finished = false;
    std::exception_ptr m_error;
};
