/*
 * Tests a single transcription pass of the service, along with the word-agreement helpers it
 * relies on. The fixture builds a zero-filled sample buffer of a chosen length and scripts the
 * fake engine to answer with chosen words. It then calls transcribeStream, keeping one StreamState
 * across calls so that each pass is compared with the one before it. Confirmed segments are
 * gathered through the service's callback. Tests set state fields directly to reach agreement,
 * stalls, seeks and failures, then check the engine's recorded calls, the state after the pass and
 * what was confirmed.
 */
#include "Extensions/Error.h"
#include "Services/Transcription/TranscriptionService.h"
#include "Services/Transcription/WordAgreement.h"
#include "support/EventLoop.h"
#include "support/FakePermissions.h"
#include "support/FakeSpeechEngine.h"
#include "support/TranscriptionServiceTestAccess.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using StreamState = TranscriptionService::StreamState;

// One entry per call of the confirmed-segment callback, kept in call order.
struct Confirmed {
    QString text;
    double confidence;
    AudioSource source;
};

// Words count as equal after case, punctuation and spacing are set aside, and the agreed words are
// taken from the second list with their times and probabilities; the expectations show that words
// made by fakeWord carry a leading space.
TEST(WordAgreementTest, WordsAgreeIgnoringCasePunctuationAndSpacingAndKeepTheSecondListsTimes)
{
    const std::vector<WordTiming> first{fakeWord("Hello,", 0.0f, 0.4f, 0.5f), fakeWord("world", 0.5f, 0.9f, 0.5f),
                                        fakeWord("again", 1.0f, 1.3f, 0.5f)};
    const std::vector<WordTiming> second{fakeWord("hello", 0.1f, 0.45f, 0.9f), fakeWord("WORLD!", 0.55f, 0.95f, 0.8f),
                                         fakeWord("a gain", 1.05f, 1.4f, 0.7f), fakeWord("now", 1.5f, 1.7f, 0.6f)};
    // All three pairs agree ("Hello,"/"hello", "world"/"WORLD!", "again"/"a gain"), so the second
    // list's words past the prefix leave only "now".
    const std::vector<WordTiming> prefix = longestCommonPrefix(first, second);
    ASSERT_EQ(prefix.size(), 3u);
    EXPECT_EQ(prefix[1].word, " WORLD!");
    EXPECT_FLOAT_EQ(prefix[1].start, 0.55f);
    EXPECT_FLOAT_EQ(prefix[1].probability, 0.8f);
    const std::vector<WordTiming> rest = longestDifferentSuffix(first, second);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].word, " now");

    // The prefix stops at the first pair that differs, even when later words agree again.
    const std::vector<WordTiming> other{fakeWord("hello", 0, 0.4f), fakeWord("word", 0.5f, 0.9f),
                                        fakeWord("again", 1.0f, 1.3f)};
    // "world" and "word" differ at the second pair, so the prefix stops at "hello" and the rest of
    // `other`, "word again", has two words.
    EXPECT_EQ(longestCommonPrefix(first, other).size(), 1u);
    EXPECT_EQ(longestDifferentSuffix(first, other).size(), 2u);
    // With an empty first list nothing is shared, and the whole second list is new.
    EXPECT_TRUE(longestCommonPrefix({}, second).empty());
    EXPECT_EQ(longestDifferentSuffix({}, second).size(), second.size());
}

// Drives transcribeStream directly, without the streaming loop, so that each test controls exactly
// which passes run.
class TranscriptionPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only records calls; tests judge confirmation by the size and content of `confirmed`.
        service.setOnConfirmedSegment([this](const QString &text, double confidence, AudioSource source) {
            confirmed.push_back({text, confidence, source});
        });
    }

    // Runs one pass over a buffer of `bufferSeconds`; the engine answers with `words`, given in the
    // time base of the buffer (the helper makes them relative to the slice as an engine does).
    void pass(float bufferSeconds, std::vector<WordTiming> words = {})
    {
        // Mirrors the slice choice that the next test checks: the agreed point is clamped to the
        // buffer and the slice starts 2 seconds earlier but not before 0. With agreed 20 and a 40
        // second buffer the slice starts at 18, so a word at 20.0 reaches the engine as 2.0.
        const float agreed = std::min(state.lastAgreedSeconds, bufferSeconds);
        const float sliceStart = std::max(agreed - 2.0f, 0.0f);
        for (WordTiming &word : words) {
            word.start -= sliceStart;
            word.end -= sliceStart;
        }
        engine.scriptWords(std::move(words));
        // At 16000 samples a second, 5.0 seconds gives 80000 samples.
        const auto count = static_cast<int64_t>(bufferSeconds * 16000);
        // The reader returns zeros for the half-open range from..to, so only the buffer's length
        // and the scripted words affect the pass.
        TranscriptionService::SampleBuffer buffer{count, [](int64_t from, int64_t to) {
                                                      return std::vector<float>(static_cast<size_t>(to - from), 0.0f);
                                                  }};
        // The "mic" tag is the one that log lines carry as "[mic]".
        service.transcribeStream(engine, buffer, state, AudioSource::mic, QStringLiteral("mic"), {});
    }

    // Runs events for 20 ms first, so that an update made by the pass has reached micPartialText
    // before it is read.
    QString shownPartial()
    {
        processEventsFor(20);
        return service.micPartialText();
    }

    std::shared_ptr<FakeSpeechEngineFactory> factory = std::make_shared<FakeSpeechEngineFactory>();
    FakeSpeechEngine &engine = *factory->engine;
    TranscriptionService service{factory, std::make_shared<FakePermissions>(), nullptr};
    // Persists from pass to pass within a test; the case loops reset it with `state = {}`.
    StreamState state;
    std::vector<Confirmed> confirmed;
};

// With agreed 4.5 in a 5.0 second buffer only 0.5 seconds are new: no decode runs, yet
// lastBufferSize still becomes 80000.
TEST_F(TranscriptionPassTest, TooLittleNewAudioDecodesNothingButRecordsTheBufferLength)
{
    state.lastAgreedSeconds = 4.5f;
    pass(5.0f);
    EXPECT_TRUE(engine.calls().empty());
    EXPECT_EQ(state.lastBufferSize, 80000);

    // An agreed point of 9.0 in a 6.0 second buffer is clamped to 6.0, which leaves nothing new.
    state.lastAgreedSeconds = 9.0f; // beyond the buffer: clamped to its end, then nothing new
    pass(6.0f);
    EXPECT_TRUE(engine.calls().empty());
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 6.0f);
}

TEST_F(TranscriptionPassTest, SliceStartsTwoSecondsBeforeTheAgreedPointAndSpansAtMostFifteen)
{
    // The clip is the agreed point's place in the slice: 1.0 - 0 = 1.0 in the first case and 20 -
    // 18 = 2.0 in the second. The slice ends at 15 seconds or at the buffer's end, so 18 to 30
    // gives 12 seconds in the last case, and its trimOffset of 48000 moves firstSample by 3
    // seconds.
    struct Case {
        float agreed, buffer;
        size_t sliceSamples;
        float clip;
        int64_t trimOffset; // samples cut from the buffer's front before
        int64_t firstSample; // the slice's place in all the source's audio
    } cases[] = {
        {1.0f, 5.0f, 5 * 16000, 1.0f, 0, 0},                        // the slice starts at 0, not at -1
        {20.0f, 40.0f, 15 * 16000, 2.0f, 0, 18 * 16000},            // 18 to 33 seconds
        {0.0f, 3.0f, 3 * 16000, 0.0f, 0, 0},
        {20.0f, 30.0f, 12 * 16000, 2.0f, 48000, 18 * 16000 + 48000}, // system audio cut by 3 seconds
    };
    std::set<uint64_t> streams;
    for (const Case &c : cases) {
        state = {};
        state.lastAgreedSeconds = c.agreed;
        state.trimOffset = c.trimOffset;
        // These two words serve as the anchor; the expected prefix tokens are all of alpha's
        // tokens followed by beta's first token.
        state.lastAgreedWords = {fakeWord("alpha", c.agreed, c.agreed + 0.3f), fakeWord("beta", c.agreed + 0.4f, c.agreed + 0.6f)};
        const size_t before = engine.calls().size();
        pass(c.buffer);
        ASSERT_EQ(engine.calls().size(), before + 1);
        const auto call = engine.calls().back();
        EXPECT_EQ(call.sampleCount, c.sliceSamples) << c.agreed;
        ASSERT_EQ(call.options.clipTimestamps.size(), 1u);
        EXPECT_FLOAT_EQ(call.options.clipTimestamps[0], c.clip);
        std::vector<int32_t> anchorTokens = fakeWord("alpha", 0, 0).tokens;
        anchorTokens.push_back(fakeWord("beta", 0, 0).tokens[0]);
        EXPECT_EQ(call.options.prefixTokens, anchorTokens);
        EXPECT_EQ(call.options.language, QStringLiteral("en"));
        EXPECT_FALSE(call.options.detectLanguage);
        EXPECT_TRUE(call.options.wordTimestamps);
        // 192000 samples are 12 seconds at 16 kHz.
        EXPECT_EQ(call.options.maxWindowSeek, 192000);
        EXPECT_EQ(call.options.temperatureFallbackCount, 1);
        // The engine learns which buffer the slice is of and where it lies, so that it can go on
        // from the last pass; every stream state is a stream of its own.
        ASSERT_TRUE(call.options.streamPosition.has_value());
        EXPECT_EQ(call.options.streamPosition->stream, state.audioStream);
        EXPECT_EQ(call.options.streamPosition->firstSample, c.firstSample) << c.agreed;
        streams.insert(state.audioStream);
    }
    // Each case starts from a fresh state, and each fresh state got its own audioStream id.
    EXPECT_EQ(streams.size(), std::size(cases));
}

// A first pass has nothing to agree with, so all of its words become the partial text and the
// no-advance counter stays at 0.
TEST_F(TranscriptionPassTest, FirstPassPublishesEverythingAndConfirmsNothing)
{
    pass(3.0f, fakeWords("hello there my friend", 0.2f));
    EXPECT_TRUE(confirmed.empty());
    EXPECT_EQ(state.consecutiveNoAdvance, 0);
    EXPECT_EQ(state.lastPublishedPartial, "hello there my friend");
    EXPECT_EQ(shownPartial(), "hello there my friend");
}

TEST_F(TranscriptionPassTest, AgreementConfirmsAllButTheLastTwoSharedWords)
{
    // Each case is a second pass over one more second of audio. It is compared with a first pass
    // of "one two three four five", which sets the first three probabilities to 0.9, 0.8 and 0.7.
    struct Case {
        const char *second;
        size_t confirmedCount;
        int64_t noAdvance;
        float agreed;
    } cases[] = {
        {"one other thing", 0, 1, 0.0f},                 // one shared word: no agreement
        {"one two other", 0, 0, 1.0f},                   // two: the anchor, nothing confirmed
        {"one two three four five six", 1, 0, 2.5f},     // five shared (of six): the first three
    };
    for (const Case &c : cases) {
        state = {};
        confirmed.clear();
        std::vector<WordTiming> first = fakeWords("one two three four five", 1.0f);
        first[0].probability = 0.9f;
        first[1].probability = 0.8f;
        first[2].probability = 0.7f;
        pass(5.0f, first);
        std::vector<WordTiming> second = fakeWords(c.second, 1.0f);
        // Probabilities are set only when the second take has at least three words.
        if (second.size() >= 3) {
            second[0].probability = 0.9f;
            second[1].probability = 0.8f;
            second[2].probability = 0.7f;
        }
        pass(6.0f, second);
        EXPECT_EQ(confirmed.size(), c.confirmedCount) << c.second;
        EXPECT_EQ(state.consecutiveNoAdvance, c.noAdvance) << c.second;
        EXPECT_FLOAT_EQ(state.lastAgreedSeconds, c.agreed) << c.second;
        if (c.confirmedCount == 1) {
            EXPECT_EQ(confirmed[0].text, "one two three");
            // The mean of the three confirmed words' probabilities: (0.9 + 0.8 + 0.7) / 3 = 0.8.
            EXPECT_NEAR(confirmed[0].confidence, 0.8, 1e-6);
            EXPECT_EQ(confirmed[0].source, AudioSource::mic);
            EXPECT_EQ(state.lastAgreedWords.size(), 2u);
            // The partial text shows the anchor once, then what is still open.
            EXPECT_EQ(state.lastPublishedPartial, "four five six");
        }
    }
}

// The anchor moves the agreed point from 1.0 to 1.1, yet that step is too small to reset the stall
// count, which rises to 1.
TEST_F(TranscriptionPassTest, AnAnchorJustOneTenthAfterTheAgreedPointIsNoAdvance)
{
    state.lastAgreedSeconds = 1.0f;
    pass(4.0f, {fakeWord("red", 1.1f, 1.3f), fakeWord("green", 1.5f, 1.7f)});
    pass(5.0f, {fakeWord("red", 1.1f, 1.3f), fakeWord("green", 1.5f, 1.7f), fakeWord("blue", 2.0f, 2.2f)});
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 1.1f);
    EXPECT_EQ(state.consecutiveNoAdvance, 1);
}

// Text already present in recentConfirmed is not confirmed again, though agreement still advances.
// A new confirmation pushes out the oldest of five entries.
TEST_F(TranscriptionPassTest, RepeatedConfirmationsAreDroppedAndTheRecentListKeepsFive)
{
    state.recentConfirmed = {"alpha beta gamma"};
    pass(5.0f, fakeWords("alpha beta gamma delta epsilon", 0.5f));
    pass(6.0f, fakeWords("alpha beta gamma delta epsilon", 0.5f));
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 2.0f); // the agreement still advanced

    state = {};
    state.recentConfirmed = {"t1 a b", "t2 c d", "t3 e f", "t4 g h", "t5 i j"};
    pass(5.0f, fakeWords("fresh words here now ok", 0.5f));
    pass(6.0f, fakeWords("fresh words here now ok", 0.5f));
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(state.recentConfirmed, (QStringList{"t2 c d", "t3 e f", "t4 g h", "t5 i j", "fresh words here"}));
}

TEST_F(TranscriptionPassTest, PassesWithoutWordsOfferThePartialThenSeek)
{
    // Three passes without words change nothing. The fourth offers the pending partial at
    // confidence 0.35, clears it, resets both counters and moves the agreed point. The first
    // case's aim of 13.2 is held to 0.1 before the buffer's end; the second case's 20 second
    // backlog lifts the point to 20 - 13 = 7.
    struct Case {
        float agreed, buffer, landing;
    } cases[] = {
        {10.0f, 13.0f, 12.9f}, // aims at 13.2, lands 0.1 before the end of the buffer
        {0.0f, 20.0f, 7.0f},   // a backlog over 17 seconds: raised to B - 13
    };
    for (const Case &c : cases) {
        state = {};
        confirmed.clear();
        state.lastAgreedSeconds = c.agreed;
        state.lastPublishedPartial = QStringLiteral("pending words here");
        for (int i = 0; i < 3; ++i)
            pass(c.buffer);
        EXPECT_TRUE(confirmed.empty());
        EXPECT_FLOAT_EQ(state.lastAgreedSeconds, c.agreed);
        pass(c.buffer);
        ASSERT_EQ(confirmed.size(), 1u);
        EXPECT_EQ(confirmed[0].text, "pending words here");
        EXPECT_DOUBLE_EQ(confirmed[0].confidence, 0.35);
        EXPECT_FLOAT_EQ(state.lastAgreedSeconds, c.landing);
        EXPECT_EQ(state.lastPublishedPartial, "");
        EXPECT_EQ(state.consecutiveNoAdvance, 0);
        EXPECT_EQ(state.consecutiveNoWordResults, 0);
    }
}

TEST_F(TranscriptionPassTest, AnchorStallOffersTheBetterTextAndSeeksPastTheLastWord)
{
    state.lastAgreedSeconds = 10.0f;
    state.consecutiveNoAdvance = 3;
    state.prevAbsoluteWords = {fakeWord("other", 10.2f, 10.5f)};
    state.lastPublishedPartial = QStringLiteral("older");
    pass(14.0f, {fakeWord("moving", 10.5f, 11.0f), fakeWord("forward", 12.6f, 13.2f)});
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].text, "moving forward");
    EXPECT_DOUBLE_EQ(confirmed[0].confidence, 0.35);
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 13.15f);
    EXPECT_TRUE(state.lastAgreedWords.empty());
}

// In a stall whose new words share nothing with the previous ones, the first three of five are
// confirmed and the agreed point moves to 2.5.
TEST_F(TranscriptionPassTest, StallConfirmsTheHeadOfTheNewWords)
{
    state.lastAgreedSeconds = 1.0f;
    state.consecutiveNoAdvance = 3;
    state.prevAbsoluteWords = {fakeWord("unrelated", 1.0f, 1.3f)};
    pass(5.0f, fakeWords("we keep hearing this sentence", 1.0f));
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].text, "we keep hearing");
    EXPECT_EQ(state.consecutiveNoAdvance, 0);
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 2.5f);
    EXPECT_EQ(state.confirmedCount, 1);
}

// From 10 to 12 the backlog is 2 seconds, so the stall count only rises from 3 to 4.
TEST_F(TranscriptionPassTest, NoSeekWithASmallBacklog)
{
    // Backlog under 2.5 seconds: neither the offer nor the seek.
    state.lastAgreedSeconds = 10.0f;
    state.consecutiveNoAdvance = 3;
    state.lastPublishedPartial = QStringLiteral("waiting text here");
    pass(12.0f);
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 10.0f);
    EXPECT_EQ(state.consecutiveNoAdvance, 4);

}

TEST_F(TranscriptionPassTest, PartialTextIsPublishedOnlyWhenItChanges)
{
    pass(3.0f, fakeWords("first take", 0.5f));
    EXPECT_EQ(shownPartial(), "first take");
    // The callback is cleared, so the seek's offer later in this test goes unrecorded.
    service.setOnConfirmedSegment({});
    int changes = 0;
    // Connected only after the first pass, so `changes` counts publications from here on.
    QObject::connect(&service, &TranscriptionService::micPartialTextChanged, [&] { ++changes; });
    pass(4.0f, fakeWords("first take", 0.5f));
    EXPECT_EQ(shownPartial(), "first take");
    EXPECT_EQ(changes, 0);
    // A seek clears a non-empty partial text.
    state.consecutiveNoAdvance = 3;
    state.consecutiveNoWordResults = 3;
    pass(8.0f);
    EXPECT_EQ(shownPartial(), "");
    EXPECT_EQ(changes, 1);
}

// With "auto", the engine gets no language and is asked to detect one, and the Chinese words are
// confirmed. With "en", the same two passes confirm nothing.
TEST_F(TranscriptionPassTest, AutoLanguageDetectsAndSkipsTheEnglishLetterTest)
{
    TranscriptionServiceTestAccess::setLanguage(service, QStringLiteral("auto"));
    pass(5.0f, fakeWords("你好 世界 朋友 今天 很好", 0.5f));
    pass(6.0f, fakeWords("你好 世界 朋友 今天 很好", 0.5f));
    const auto call = engine.calls().back();
    EXPECT_FALSE(call.options.language.has_value());
    EXPECT_TRUE(call.options.detectLanguage);
    ASSERT_EQ(confirmed.size(), 1u);

    TranscriptionServiceTestAccess::setLanguage(service, QStringLiteral("en"));
    state = {};
    confirmed.clear();
    pass(5.0f, fakeWords("你好 世界 朋友 今天 很好", 0.5f));
    pass(6.0f, fakeWords("你好 世界 朋友 今天 很好", 0.5f));
    EXPECT_TRUE(confirmed.empty());
}

// The engine's failure reaches the caller as an Error. Only lastBufferSize is updated (20 seconds,
// or 320000 samples), while the agreed point, the partial text and the stall count are left as
// they were.
TEST_F(TranscriptionPassTest, AFailedDecodeKeepsOnlyTheWindowChanges)
{
    state.lastAgreedSeconds = 10.0f;
    state.lastPublishedPartial = QStringLiteral("kept");
    engine.scriptFailure(QStringLiteral("decoder broke"));
    TranscriptionService::SampleBuffer buffer{16000 * 20, [](int64_t from, int64_t to) {
                                                  return std::vector<float>(static_cast<size_t>(to - from));
                                              }};
    EXPECT_THROW(service.transcribeStream(engine, buffer, state, AudioSource::mic, "mic", {}), Error);
    EXPECT_EQ(state.lastBufferSize, 320000);
    EXPECT_FLOAT_EQ(state.lastAgreedSeconds, 10.0f);
    EXPECT_EQ(state.lastPublishedPartial, "kept");
    EXPECT_EQ(state.consecutiveNoAdvance, 0);
}

} // namespace
