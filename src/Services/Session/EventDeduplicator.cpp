#include "Services/Session/EventDeduplicator.h"

EventDeduplicator::EventDeduplicator(QString languageCode, int windowSize)
    : m_windowSize(windowSize)
{
    reset(std::move(languageCode));
}

void EventDeduplicator::reset(QString languageCode)
{
    m_languageCode = std::move(languageCode);
    m_micPolicy = TranscriptionDedup::policy(m_languageCode, AudioSource::mic);
    m_devicePolicy = TranscriptionDedup::policy(m_languageCode, AudioSource::device);
    m_window.clear();
    m_table.clear();
}

const TranscriptionDedup::TokenIds &EventDeduplicator::tokens(WindowEntry &entry,
                                                               const TranscriptionDedup::Policy &policy)
{
    std::optional<TranscriptionDedup::TokenIds> &cached = policy.useCharacterGrams ? entry.pairs : entry.words;
    if (!cached)
        cached = TranscriptionDedup::tokenIds(entry.text, policy, m_table);
    return *cached;
}

bool EventDeduplicator::keep(const SessionEvent &event)
{
    const auto *chunk = event.as<TranscriptionChunkEvent>();
    if (!chunk)
        return true;
    const TranscriptionDedup::Policy &policy = chunk->source == AudioSource::mic ? m_micPolicy : m_devicePolicy;
    TranscriptionDedup::TokenIds ids = TranscriptionDedup::tokenIds(chunk->text, policy, m_table);
    m_recent.clear();
    if (static_cast<qsizetype>(ids.size()) >= policy.minTokens)
        for (WindowEntry &entry : m_window)
            m_recent.push_back(&tokens(entry, policy));
    if (TranscriptionDedup::isDuplicate(ids, m_recent, policy))
        return false;
    WindowEntry entry{chunk->text, std::nullopt, std::nullopt};
    (policy.useCharacterGrams ? entry.pairs : entry.words) = std::move(ids);
    m_window.push_back(std::move(entry));
    if (static_cast<int>(m_window.size()) > m_windowSize)
        m_window.pop_front();
    return true;
}
