#include "Services/TranscriptionDedup.h"

#include <QSet>
#include <QTextBoundaryFinder>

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

bool isWordCharacter(QStringView cluster)
{
    return QChar::isLetterOrNumber(firstCodePoint(cluster));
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
template <typename Fn>
void forEachCharacter(const QString &text, Fn &&fn)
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

QSet<QString> distinct(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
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

TokenSet tokenSet(const QString &text, const Policy &policy)
{
    return distinct(policy.useCharacterGrams ? normalizedCharacterGrams(text) : normalizedWordTokens(text));
}

bool isDuplicate(const TokenSet &tokens, const QList<const TokenSet *> &recentTokens, const Policy &policy)
{
    if (tokens.size() < policy.minTokens)
        return false;
    for (const TokenSet *recent : recentTokens) {
        if (recent->isEmpty())
            continue;
        qsizetype shared = 0;
        for (const QString &token : tokens)
            shared += recent->contains(token) ? 1 : 0;
        if (static_cast<double>(shared) / static_cast<double>(tokens.size()) > policy.overlapThreshold)
            return true;
    }
    return false;
}

bool isDuplicate(const QString &text, const QStringList &recentTexts, const Policy &policy)
{
    const TokenSet newTokens = tokenSet(text, policy);
    if (newTokens.size() < policy.minTokens)
        return false; // the recent texts are not looked at
    QList<TokenSet> recentSets;
    recentSets.reserve(recentTexts.size());
    for (const QString &recent : recentTexts)
        recentSets.append(tokenSet(recent, policy));
    QList<const TokenSet *> recentTokens;
    for (const TokenSet &set : recentSets)
        recentTokens.append(&set);
    return isDuplicate(newTokens, recentTokens, policy);
}

} // namespace TranscriptionDedup
