#pragma once

#include "Models/AudioSource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The near-duplicate test for transcript text: does a new text repeat one of the recent texts?
namespace TranscriptionDedup {

struct Policy
{
    int minTokens = 3;              // fewest distinct tokens for the test to apply
    bool useCharacterGrams = false; // false: words; true: pairs of adjacent characters
    double overlapThreshold = 0.8;  // the shared share must be strictly greater than this

    bool operator==(const Policy &) const = default;
};

// Character pairs for system audio in Chinese ("zh", "zh-…", any letter case); words otherwise.
Policy policy(const QString &languageCode, AudioSource source);

// True when the share of the text's distinct tokens found in one recent text (with tokens)
// is greater than the policy's threshold. Texts with fewer distinct tokens than the minimum
// never repeat.
bool isDuplicate(const QString &text, const QStringList &recentTexts, const Policy &policy);

// Lower-cased words, split at every user-perceived character that is neither a letter nor a
// number; order and repeats kept. Shared with the transcription filters.
QStringList normalizedWordTokens(const QString &text);

// Lower-cased pairs of adjacent user-perceived characters, after everything but letters, marks
// and numbers has been removed; a single character is its own one token.
QStringList normalizedCharacterGrams(const QString &text);

// The distinct tokens of a text by the policy's kind.
using TokenSet = QSet<QString>;
TokenSet tokenSet(const QString &text, const Policy &policy);

// The distinct tokens of a text as ascending numbers, each token numbered by table (which grows
// as new tokens come): cheap to compare again and again.
using TokenIds = std::vector<int>;
TokenIds tokenIds(const QString &text, const Policy &policy, QHash<QString, int> &table);

// The test on token numbers made by the same policy and table (for callers that keep them).
bool isDuplicate(const TokenIds &tokens, const std::vector<const TokenIds *> &recentTokens,
                 const Policy &policy);

} // namespace TranscriptionDedup
