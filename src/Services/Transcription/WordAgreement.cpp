#include "Services/Transcription/WordAgreement.h"

#include <algorithm>

namespace {

// The comparable form of a word: its letters and digits, lower-cased.
QString comparableWord(const QString &word)
{
    QString result;
    result.reserve(word.size());
    for (QChar c : word)
        if (c.isLetterOrNumber())
            result.append(c.toLower());
    return result;
}

} // namespace

std::vector<WordTiming> longestCommonPrefix(const std::vector<WordTiming> &first,
                                            const std::vector<WordTiming> &second)
{
    std::vector<WordTiming> prefix;
    const size_t count = std::min(first.size(), second.size());
    for (size_t i = 0; i < count; ++i) {
        if (comparableWord(first[i].word) != comparableWord(second[i].word))
            break;
        prefix.push_back(second[i]);
    }
    return prefix;
}

std::vector<WordTiming> longestDifferentSuffix(const std::vector<WordTiming> &first,
                                               const std::vector<WordTiming> &second)
{
    const size_t prefixLength = longestCommonPrefix(first, second).size();
    return std::vector<WordTiming>(second.begin() + static_cast<std::ptrdiff_t>(prefixLength), second.end());
}
