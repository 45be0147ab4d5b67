#include "Services/Session/TranscriptionDedup.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace TranscriptionDedup {

namespace {

bool isChinese(const QString &languageCode)
{
    const QString code = languageCode.toLower();
    return code == QLatin1String("zh") || code.startsWith(QLatin1String("zh-"));
}

char32_t firstCodePoint(QStringView cluster)
{
    return cluster.isEmpty() ? 0 : cluster.toUcs4().value(0);
}

// Letters and numbers in the Unicode sense (the Alphabetic property, a numeric type). Beyond
// the letter and number categories that is only the enclosed Latin letters (symbols by
// category, alphabetic by property) and combining marks, which never begin a character
// after a base.
bool isAlphabeticOrNumeric(char32_t codePoint)
{
    const auto within = [codePoint](char32_t first, char32_t last) {
        return codePoint >= first && codePoint <= last;
    };
    return QChar::isLetterOrNumber(codePoint) || within(0x24B6, 0x24E9) || within(0x1F130, 0x1F149) ||
           within(0x1F150, 0x1F169) || within(0x1F170, 0x1F189);
}

bool isWordCharacter(QStringView cluster)
{
    return isAlphabeticOrNumeric(firstCodePoint(cluster));
}

bool isLetterMarkOrNumber(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Calls fn(cluster) for every user-perceived character of text.
template <typename Fn> void forEachCharacter(const QString &text, Fn &&fn)
{
    if (isPlainAscii(text)) {
        // ASCII has no clusters longer than one character but CR LF, which is no word character.
        for (qsizetype i = 0; i < text.size(); ++i)
            fn(QStringView(text).mid(i, 1));
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        fn(QStringView(text).mid(start, end - start));
        start = end;
    }
}

// How many numbers two ascending lists share.
qsizetype sharedCount(const std::vector<int> &a, const std::vector<int> &b)
{
    qsizetype shared = 0;
    auto left = a.cbegin();
    auto right = b.cbegin();
    while (left != a.cend() && right != b.cend()) {
        if (*left < *right) {
            ++left;
        } else if (*right < *left) {
            ++right;
        } else {
            ++shared;
            ++left;
            ++right;
        }
    }
    return shared;
}

} // namespace

Policy policy(const QString &languageCode, AudioSource source)
{
    if (source == AudioSource::device && isChinese(languageCode))
        return Policy{2, true, 0.6};
    return Policy{3, false, 0.8};
}

QStringList normalizedWordTokens(const QString &text)
{
    const QString lowered = text.toLower();
    QStringList words;
    if (isPlainAscii(lowered)) {
        qsizetype start = -1;
        for (qsizetype i = 0; i <= lowered.size(); ++i) {
            const bool inWord = i < lowered.size() && lowered[i].isLetterOrNumber();
            if (inWord && start < 0)
                start = i;
            else if (!inWord && start >= 0) {
                words.append(lowered.mid(start, i - start));
                start = -1;
            }
        }
        return words;
    }
    QString current;
    forEachCharacter(lowered, [&](QStringView cluster) {
        if (isWordCharacter(cluster)) {
            current.append(cluster);
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    });
    if (!current.isEmpty())
        words.append(current);
    return words;
}

QStringList normalizedCharacterGrams(const QString &text)
{
    const QString lowered = text.toLower();
    QString kept;
    kept.reserve(lowered.size());
    for (const char32_t codePoint : lowered.toUcs4())
        if (isLetterMarkOrNumber(codePoint))
            kept.append(QString::fromUcs4(&codePoint, 1));
    QStringList characters;
    forEachCharacter(kept, [&](QStringView cluster) { characters.append(cluster.toString()); });
    if (characters.size() <= 1)
        return characters;
    QStringList pairs;
    pairs.reserve(characters.size() - 1);
    for (qsizetype i = 1; i < characters.size(); ++i)
        pairs.append(characters[i - 1] + characters[i]);
    return pairs;
}

namespace {

QStringList tokens(const QString &text, const Policy &policy)
{
    return policy.useCharacterGrams ? normalizedCharacterGrams(text) : normalizedWordTokens(text);
}

} // namespace

TokenSet tokenSet(const QString &text, const Policy &policy)
{
    const QStringList list = tokens(text, policy);
    return TokenSet(list.cbegin(), list.cend());
}

namespace {

int tokenId(const QString &token, QHash<QString, int> &table)
{
    auto known = table.constFind(token);
    if (known == table.cend())
        known = table.insert(QString(token.constData(), token.size()), static_cast<int>(table.size()));
    return known.value();
}

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The words of plain ASCII text numbered as they are found: the same tokens as
// normalizedWordTokens, looked up in place in one lower-cased copy of the text, without a string
// made for each word. The event view numbers every chunk of a session this way.
void asciiWordIds(const QString &text, QHash<QString, int> &table, TokenIds &ids)
{
    QString lowered(text.size(), Qt::Uninitialized);
    char16_t *letters = reinterpret_cast<char16_t *>(lowered.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        letters[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    qsizetype start = -1;
    for (qsizetype i = 0; i <= size; ++i) {
        const bool inWord = i < size && isAsciiLetterOrDigit(letters[i]);
        if (inWord && start < 0) {
            start = i;
        } else if (!inWord && start >= 0) {
            // Borrows the letters for the look-up; tokenId keeps a copy of a new word.
            ids.push_back(tokenId(QString::fromRawData(lowered.constData() + start, i - start), table));
            start = -1;
        }
    }
}

} // namespace

TokenIds tokenIds(const QString &text, const Policy &policy, QHash<QString, int> &table)
{
    TokenIds ids;
    if (!policy.useCharacterGrams && isPlainAscii(text)) {
        asciiWordIds(text, table, ids);
    } else {
        const QStringList list = tokens(text, policy);
        ids.reserve(list.size());
        for (const QString &token : list)
            ids.push_back(tokenId(token, table));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool isDuplicate(const TokenIds &tokens, const std::vector<const TokenIds *> &recentTokens,
                 const Policy &policy)
{
    if (static_cast<qsizetype>(tokens.size()) < policy.minTokens)
        return false;
    for (const TokenIds *recent : recentTokens) {
        if (recent->empty())
            continue;
        const qsizetype shared = sharedCount(tokens, *recent);
        if (static_cast<double>(shared) / static_cast<double>(tokens.size()) > policy.overlapThreshold)
            return true;
    }
    return false;
}

bool isDuplicate(const QString &text, const QStringList &recentTexts, const Policy &policy)
{
    QHash<QString, int> table;
    const TokenIds newTokens = tokenIds(text, policy, table);
    if (static_cast<qsizetype>(newTokens.size()) < policy.minTokens)
        return false; // the recent texts are not looked at
    std::vector<TokenIds> recentIds;
    recentIds.reserve(recentTexts.size());
    for (const QString &recent : recentTexts)
        recentIds.push_back(tokenIds(recent, policy, table));
    std::vector<const TokenIds *> recentTokens;
    for (const TokenIds &ids : recentIds)
        recentTokens.push_back(&ids);
    return isDuplicate(newTokens, recentTokens, policy);
}

} // namespace TranscriptionDedup
