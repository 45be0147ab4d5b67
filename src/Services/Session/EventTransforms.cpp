#include "Services/Session/EventTransforms.h"

#include "Services/Session/TranscriptionDedup.h"

#include <deque>
#include <optional>

namespace EventTransforms {

namespace {

// A kept chunk's text with its tokens, made once per kind of tokens on first need.
struct WindowEntry
{
    QString text;
    std::optional<TranscriptionDedup::TokenIds> words;
    std::optional<TranscriptionDedup::TokenIds> pairs;

    const TranscriptionDedup::TokenIds &tokens(const TranscriptionDedup::Policy &policy,
                                               QHash<QString, int> &table)
    {
        std::optional<TranscriptionDedup::TokenIds> &cached = policy.useCharacterGrams ? pairs : words;
        if (!cached)
            cached = TranscriptionDedup::tokenIds(text, policy, table);
        return *cached;
    }
};

} // namespace

QList<SessionEvent> deduplicated(const QList<SessionEvent> &events, const QString &languageCode,
                                 int windowSize)
{
    QList<SessionEvent> result;
    result.reserve(events.size());
    std::deque<WindowEntry> window;
    QHash<QString, int> table; // one numbering for every token of this pass
    std::vector<const TranscriptionDedup::TokenIds *> recent;
    for (const SessionEvent &event : events) {
        const auto *chunk = event.as<TranscriptionChunkEvent>();
        if (!chunk) {
            result.append(event);
            continue;
        }
        const TranscriptionDedup::Policy policy = TranscriptionDedup::policy(languageCode, chunk->source);
        const TranscriptionDedup::TokenIds tokens = TranscriptionDedup::tokenIds(chunk->text, policy, table);
        recent.clear();
        if (static_cast<qsizetype>(tokens.size()) >= policy.minTokens)
            for (WindowEntry &entry : window)
                recent.push_back(&entry.tokens(policy, table));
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
