#include "Services/EventTransforms.h"

#include "Services/TranscriptionDedup.h"

#include <deque>
#include <optional>

namespace EventTransforms {

namespace {

// A kept chunk's text with its tokens, made once per kind of tokens on first need.
struct WindowEntry
{
    QString text;
    mutable std::optional<TranscriptionDedup::TokenSet> words;
    mutable std::optional<TranscriptionDedup::TokenSet> pairs;

    const TranscriptionDedup::TokenSet &tokens(const TranscriptionDedup::Policy &policy) const
    {
        std::optional<TranscriptionDedup::TokenSet> &cached = policy.useCharacterGrams ? pairs : words;
        if (!cached)
            cached = TranscriptionDedup::tokenSet(text, policy);
        return *cached;
    }
};

} // namespace

QList<SessionEvent> deduplicated(const QList<SessionEvent> &events, const QString &languageCode, int windowSize)
{
    QList<SessionEvent> result;
    result.reserve(events.size());
    std::deque<WindowEntry> window;
    QList<const TranscriptionDedup::TokenSet *> recent;
    for (const SessionEvent &event : events) {
        const auto *chunk = event.as<TranscriptionChunkEvent>();
        if (!chunk) {
            result.append(event);
            continue;
        }
        const TranscriptionDedup::Policy policy = TranscriptionDedup::policy(languageCode, chunk->source);
        const TranscriptionDedup::TokenSet tokens = TranscriptionDedup::tokenSet(chunk->text, policy);
        recent.clear();
        if (tokens.size() >= policy.minTokens)
            for (const WindowEntry &entry : window)
                recent.append(&entry.tokens(policy));
        if (TranscriptionDedup::isDuplicate(tokens, recent, policy))
            continue;
        result.append(event);
        WindowEntry entry{chunk->text, std::nullopt, std::nullopt};
        (policy.useCharacterGrams ? entry.pairs : entry.words) = tokens;
        window.push_back(std::move(entry));
        if (static_cast<int>(window.size()) > windowSize)
            window.pop_front();
    }
    return result;
}

} // namespace EventTransforms
