#include "Services/Transcription/TranscriptionService.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char *text;
    bool expected;
};

TEST(TranscriptionFiltersTest, SilenceAndNoise)
{
    const TextCase cases[] = {
        {"  Thank you.  ", true}, {"THANKS", true}, {"you.", true}, {"[BLANK_AUDIO]", true},
        {"(Speaking Spanish)", true}, {"", true}, {" \n \t ", true},
        {"Thank you!", false}, {"You know.", false}, {"( inaudible )", false}, {"hello there", false},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(TranscriptionService::isSilenceOrNoise(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TranscriptionFiltersTest, SanitizeRemovesOnlyTheLeadingRunOfPunctuationAndSymbols)
{
    const std::pair<const char *, const char *> cases[] = {
        {"... and then", "and then"},
        {"- next point", "next point"},
        {"¿Dónde está?", "Dónde está?"},
        {"$20 is the price", "20 is the price"},
        {"!!!", ""},
        {"Hello, world.", "Hello, world."},
        {"  \n  spaced  ", "spaced"},
        // White space other than ASCII's inside the leading run is part of the run.
        {"，\u3000「你好」", "你好」"},
        {"-\u00a0- next point", "next point"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TranscriptionService::sanitizeSegmentText(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(TranscriptionFiltersTest, RepetitionLoops)
{
    const TextCase cases[] = {
        {"same same same same same same same", false},     // 7 tokens: too short
        {"a b a b a b a b", true},                         // 2 distinct of 8
        {"go go go go stop now please wait", true},        // run of 4
        {"go go go stop now please wait soon", false},     // run of 3, share 0.75
        {"one two three four five six seven eight", false},
        {"Thank you, thank you, thank you so much for coming", true},
        {"thank you thank you thank young people today", true},
        {"a b c d a b c d a b", false},                    // exactly 0.4 distinct
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(TranscriptionService::isRepetitionLoop(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TranscriptionFiltersTest, EnglishLetterTestAppliesOnlyToEnglish)
{
    struct Case {
        const char *text;
        const char *language;
        bool dropped;
    } cases[] = {
        {"12345", "en", true},       {"你好世界", "en", true}, {"OK 你好", "en", false},
        {"你好世界", "zh", false},   {"12345", "en-US", false}, {"éàü", "en", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranscriptionService::failsEnglishLetterTest(QString::fromUtf8(c.text), QString::fromUtf8(c.language)),
                  c.dropped)
            << c.text << " " << c.language;
}

} // namespace
