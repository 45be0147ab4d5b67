/*
 * Tests for the transcription de-duplication helpers: choosing a policy from language and audio
 * source, splitting text into normalized word tokens or adjacent-character pairs, numbering tokens
 * through a shared table, and judging whether new text repeats recent text. The two policies below
 * are compared by value against what policy() returns, and isDuplicate is run under both of them.
 * Together the tables pin down the token rules, the minimum token count and the threshold.
 */
#include "Services/Session/TranscriptionDedup.h"

#include <gtest/gtest.h>

using namespace TranscriptionDedup;

namespace {

// The tests show what the three fields do. The first is a minimum count of distinct tokens: a
// two-word text is refused under this policy, a one-token text under the pairs policy. The second
// chooses character pairs instead of words. The third is the share of the new text's tokens that
// must be found, and the share has to exceed it, not just reach it.
const Policy kWords{3, false, 0.8};
const Policy kPairs{2, true, 0.6};

TEST(TranscriptionDedupPolicy, pairsOnlyForChineseSystemAudio)
{
    // The tests expect pairs for the "zh" subtag in any case, bare or followed by a hyphen and
    // more. An underscore form, the three-letter code and an empty code get words.
    for (const char *code : {"zh", "ZH", "zh-Hans", "zh-TW"})
        EXPECT_EQ(policy(QString::fromLatin1(code), AudioSource::device), kPairs) << code;
    for (const char *code : {"zh_CN", "zho", "en", ""})
        EXPECT_EQ(policy(QString::fromLatin1(code), AudioSource::device), kWords) << code;
    // Microphone audio keeps word tokens even for Chinese.
    EXPECT_EQ(policy(QStringLiteral("zh"), AudioSource::mic), kWords);
}

TEST(TranscriptionDedupTokens, splitsWordsAtEveryNonLetterNonNumber)
{
    const struct
    {
        QString text;
        QStringList tokens;
    } cases[] = {
        {QStringLiteral("Don't stop, don't!"), {"don", "t", "stop", "don", "t"}},
        {QStringLiteral("  "), {}},
        {QStringLiteral("Version 2.5 of ÉTÉ"), {"version", "2", "5", "of", "été"}},
        {QStringLiteral("cafe\u0301 au lait"), {QStringLiteral("cafe\u0301"), "au", "lait"}},
        {QStringLiteral("你好，世界。再见"),
         {QStringLiteral("你好"), QStringLiteral("世界"), QStringLiteral("再见")}},
        {QStringLiteral("a😀b"), {"a", "b"}},
        {QStringLiteral("Ⅻ ½"), {QStringLiteral("ⅻ"), QStringLiteral("½")}},
        // Circled and squared letters are symbols by category but alphabetic by property.
        {QStringLiteral("Ⓐⓑ-\U0001F130x"), {QStringLiteral("ⓐⓑ"), QStringLiteral("\U0001F130x")}},
    };
    // Tokens are lowercased and a combining mark stays with its letter. Emoji act as separators,
    // and number characters such as fractions and Roman numerals count as token characters.
    for (const auto &c : cases)
        EXPECT_EQ(normalizedWordTokens(c.text), c.tokens) << c.text.toStdString();
    // tokenSet keeps "don" and "t" once each, where the token list has them twice.
    EXPECT_EQ(tokenSet(QStringLiteral("Don't stop, don't!"), kWords),
              TokenSet({QStringLiteral("don"), QStringLiteral("t"), QStringLiteral("stop")}));
}

// Token numbers stand for the same tokens as the token sets, for plain ASCII text (numbered in
// place) as for any other, and one table numbers a token alike wherever it appears.
TEST(TranscriptionDedupTokens, numbersTheSameTokensAsTheSets)
{
    QHash<QString, int> table;
    const QStringList texts{"Don't stop, DON'T!", "x-ray X RAY 42x", "  ", "", "Version 2.5 of ÉTÉ", "été 2 of"};
    for (const QString &text : texts) {
        const TokenIds ids = tokenIds(text, kWords, table);
        QSet<int> expected;
        for (const QString &token : tokenSet(text, kWords))
            expected.insert(table.value(token, -1));
        // A text's ids must equal the table numbers of its token set. A -1 would mean a token of
        // the set never got a number.
        EXPECT_EQ(QSet<int>(ids.cbegin(), ids.cend()), expected) << text.toStdString();
        EXPECT_FALSE(expected.contains(-1)) << text.toStdString();
    }
    // Repeats across texts, such as "of", "2" and "été", reuse their first number, and the blank
    // texts add none.
    EXPECT_EQ(table.size(), 11); // don t stop x ray 42x version 2 5 of été
}

TEST(TranscriptionDedupTokens, makesPairsOfAdjacentCharacters)
{
    const struct
    {
        QString text;
        QStringList grams;
    } cases[] = {
        {QStringLiteral("ab"), {"ab"}},
        {QStringLiteral("a b c"), {"ab", "bc"}},
        {QStringLiteral("A"), {"a"}},
        {QStringLiteral("!?"), {}},
        {QStringLiteral("你好，世界"),
         {QStringLiteral("你好"), QStringLiteral("好世"), QStringLiteral("世界")}},
        {QStringLiteral("e\u0301x"), {QStringLiteral("e\u0301x")}},
    };
    // Only letters count, so pairs span spaces and punctuation. A single letter yields itself, and
    // a letter with its combining mark counts as one character.
    for (const auto &c : cases)
        EXPECT_EQ(normalizedCharacterGrams(c.text), c.grams) << c.text.toStdString();
}

TEST(TranscriptionDedupTest, judgesByTheShareOfTheNewTextsDistinctTokens)
{
    const struct
    {
        const char *text;
        QStringList recent;
        bool duplicate;
    } cases[] = {
        {"one two three four five", {"one two three four six"}, false}, // 4 of 5 = 0.8
        {"one two three four five", {"five four three two one"}, true}, // 5 of 5
        {"a b c d e f g h i j", {"a b c d e f g h i x"}, true},         // 9 of 10
        {"yes no yes no yes no", {"yes no yes no"}, false},             // two distinct words
        {"one two three", {}, false},                                   // nothing recent
        {"one two three", {"", "!!! ...", "one two three"}, true},      // empty ones skipped
        {"one two three", {"", "..."}, false},
        {"one two three", {"something else", "well one two three and more"}, true}, // short in long
        {"well one two three and more", {"one two three"}, false},                  // long containing short
    };
    // Worked example: 4 of 5 distinct tokens found gives 0.8, which does not exceed 0.8, while 9
    // of 10 gives 0.9, which does. The share is taken over the new text's tokens, so a short text
    // inside a long recent one is a repeat, but not the other way round.
    for (const auto &c : cases)
        EXPECT_EQ(isDuplicate(QString::fromUtf8(c.text), c.recent, kWords), c.duplicate) << c.text;
}

TEST(TranscriptionDedupTest, chineseUnderBothPolicies)
{
    // Unspaced Chinese is one word per stretch between punctuation marks.
    EXPECT_FALSE(isDuplicate(QStringLiteral("今天天气很好，我们出去"),
                             {QStringLiteral("今天天气很好，我们出去")}, kWords));
    // Under pairs, nearly all of the unpunctuated text's character pairs occur in the recent text,
    // so the missing comma and the extra last character do not change the verdict.
    EXPECT_TRUE(isDuplicate(QStringLiteral("今天天气很好我们出去"),
                            {QStringLiteral("今天天气很好，我们出去玩")}, kPairs));
    EXPECT_FALSE(isDuplicate(QStringLiteral("好"), {QStringLiteral("好")}, kPairs)); // one token, below 2
    EXPECT_FALSE(isDuplicate(QStringLiteral("今天天气很好"), {QStringLiteral("明天下雨")}, kPairs));
}

} // namespace
