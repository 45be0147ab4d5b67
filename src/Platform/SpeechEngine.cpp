#include "Platform/SpeechEngine.h"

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

QString modelStateDescription(ModelState state)
{
    switch (state) {
    case ModelState::unloading: return QStringLiteral("Unloading");
    case ModelState::unloaded: return QStringLiteral("Unloaded");
    case ModelState::loading: return QStringLiteral("Loading");
    case ModelState::loaded: return QStringLiteral("Loaded");
    case ModelState::specializing: return QStringLiteral("Specializing");
    case ModelState::specialized: return QStringLiteral("Specialized");
    case ModelState::downloading: return QStringLiteral("Downloading");
    case ModelState::downloaded: return QStringLiteral("Downloaded");
    }
    return {};
}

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
