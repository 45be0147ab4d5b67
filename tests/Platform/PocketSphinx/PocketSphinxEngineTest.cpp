#include "Extensions/Error.h"
#include "Platform/PocketSphinx/PocketSphinxEngine.h"
#include "support/FakeSpeechEngine.h"
#include "support/PulseDaemon.h"
#include "support/SpeechSamples.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString testData = QStringLiteral("/usr/share/pocketsphinx/test/data/");

PocketSphinxEngineFactory makeFactory(QStringList searchDirs = {})
{
    return PocketSphinxEngineFactory([] { return std::make_unique<FakeMicRecorder>(); }, std::move(searchDirs));
}

DecodingOptions englishOptions()
{
    DecodingOptions options;
    options.language = QStringLiteral("en");
    options.wordTimestamps = true;
    return options;
}

std::vector<QString> spelledWords(const std::vector<WordTiming> &words)
{
    std::vector<QString> texts;
    for (const WordTiming &word : words)
        texts.push_back(word.word.trimmed().toLower());
    return texts;
}

class PocketSphinxEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SpeechEngineConfiguration configuration;
        configuration.model = makeFactory().recommendedModel();
        configuration.load = false;
        configuration.download = true;
        s_engine = makeFactory().create(configuration);
        s_engine->setModelStateCallback([](std::optional<ModelState>, ModelState state) { s_states.push_back(state); });
        s_engine->loadModels(false);
    }
    static void TearDownTestSuite() { s_engine.reset(); }

    static inline std::shared_ptr<SpeechEngine> s_engine;
    static inline std::vector<ModelState> s_states;
};

TEST_F(PocketSphinxEngineTest, LoadsTheSystemModelAndReportsItsStates)
{
    EXPECT_EQ(s_engine->modelName(), "pocketsphinx-en-us");
    EXPECT_EQ(s_states, (std::vector<ModelState>{ModelState::loading, ModelState::loaded}));
    EXPECT_EQ(modelStateDescription(s_engine->modelState()), "Loaded");
    EXPECT_TRUE(s_engine->hasTokenizer());
}

TEST_F(PocketSphinxEngineTest, RecognisesRecordedSpeechAsSpacedWordsWithoutFillers)
{
    const std::vector<float> audio = readRawPcm16(testData + "goforward.raw");
    const std::vector<TranscriptionResult> results = s_engine->transcribe(audio, englishOptions());
    ASSERT_EQ(results.size(), 1u);
    const std::vector<WordTiming> &words = results[0].words;
    EXPECT_EQ(spelledWords(words), (std::vector<QString>{"go", "forward", "ten", "meters"}));
    float previousEnd = 0;
    for (const WordTiming &word : words) {
        EXPECT_TRUE(word.word.startsWith(' ')) << word.word.toStdString();
        EXPECT_FALSE(word.word.contains('(') || word.word.contains('<') || word.word.contains('['));
        EXPECT_GE(word.probability, 0.0f);
        EXPECT_LE(word.probability, 1.0f);
        EXPECT_GE(word.start, previousEnd - 0.001f);
        EXPECT_GT(word.end, word.start);
        ASSERT_EQ(word.tokens.size(), 1u);
        EXPECT_EQ(word.tokens[0], PocketSphinxEngine::tokenId(word.word.trimmed().toUpper()));
        previousEnd = word.end;
    }
    QString joined;
    for (const WordTiming &word : words)
        joined += word.word;
    EXPECT_EQ(results[0].text, joined);
}

TEST_F(PocketSphinxEngineTest, DecodesFromTheClipPointKeepingTimesOfTheWholeArray)
{
    // Two seconds of silence before the recording: with the clip point at 2.0 the words keep
    // their place in the array.
    std::vector<float> audio(32000, 0.0f);
    const std::vector<float> speech = readRawPcm16(testData + "goforward.raw");
    audio.insert(audio.end(), speech.begin(), speech.end());
    DecodingOptions options = englishOptions();
    options.clipTimestamps = {2.0f};
    // Options this engine cannot honour change nothing.
    options.prefixTokens = {1, 2, 3};
    options.temperature = 0.7f;
    options.sampleLength = 3;
    const std::vector<WordTiming> words = s_engine->transcribe(audio, options).at(0).words;
    EXPECT_EQ(spelledWords(words), (std::vector<QString>{"go", "forward", "ten", "meters"}));
    for (const WordTiming &word : words)
        EXPECT_GE(word.start, 2.0f);
}

TEST_F(PocketSphinxEngineTest, LanguagesOutsideTheModelAreRefusedAndAutoIsEnglish)
{
    EXPECT_TRUE(s_engine->supportsLanguage("en"));
    EXPECT_TRUE(s_engine->supportsLanguage("auto"));
    EXPECT_TRUE(s_engine->supportsLanguage("en-US"));
    EXPECT_FALSE(s_engine->supportsLanguage("zh"));
    EXPECT_FALSE(s_engine->supportsLanguage("english"));

    DecodingOptions options = englishOptions();
    options.language = QStringLiteral("zh");
    EXPECT_THROW(s_engine->transcribe(std::vector<float>(16000, 0.0f), options), Error);
    options.language.reset();
    options.detectLanguage = true;
    const std::vector<float> audio = readRawPcm16(testData + "goforward.raw");
    EXPECT_EQ(spelledWords(s_engine->transcribe(audio, options).at(0).words).size(), 4u);
}

TEST_F(PocketSphinxEngineTest, SilenceGivesNoWords)
{
    const auto results = s_engine->transcribe(std::vector<float>(3 * 16000, 0.0f), englishOptions());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].words.empty());
}

// Stream decodes: the buffer of one source grows a second at a time, as the streaming loop sees it.
class PocketSphinxStreamTest : public PocketSphinxEngineTest
{
protected:
    static std::vector<float> recording(const char *name)
    {
        return readMonoWav(testData + "librivox/sense_and_sensibility_01_austen_64kb-" + name + ".wav");
    }

    // The first `seconds` of audio, from the stream's sample `firstSample` on.
    static std::vector<float> slice(const std::vector<float> &audio, double seconds, int64_t firstSample = 0)
    {
        const auto end = std::min(audio.size(), static_cast<size_t>(seconds * 16000));
        return std::vector<float>(audio.begin() + firstSample, audio.begin() + static_cast<std::ptrdiff_t>(end));
    }

    static std::vector<WordTiming> decode(const std::vector<float> &samples, uint64_t stream, int64_t firstSample = 0,
                                          float clip = 0)
    {
        DecodingOptions options = englishOptions();
        options.clipTimestamps = {clip};
        options.streamPosition = StreamPosition{stream, firstSample};
        return s_engine->transcribe(samples, options).at(0).words;
    }

    static std::vector<WordTiming> decodeAlone(const std::vector<float> &samples)
    {
        return s_engine->transcribe(samples, englishOptions()).at(0).words;
    }

    // A stream of its own for each test, that no earlier decode continues.
    static uint64_t newStream()
    {
        static uint64_t next = 1000;
        return ++next;
    }
};

TEST_F(PocketSphinxStreamTest, AGrowingBufferIsHeardOnceWithTimesOfEachArray)
{
    const std::vector<float> audio = recording("0870"); // 7.1 s
    const uint64_t stream = newStream();
    std::vector<WordTiming> words;
    for (double seconds = 1; seconds < 8; ++seconds)
        words = decode(slice(audio, seconds), stream);
    const std::vector<WordTiming> alone = decodeAlone(audio);

    // The same speech as a decode of the whole recording, at the same times.
    ASSERT_GE(words.size(), 15u);
    size_t sameWords = 0;
    for (const WordTiming &word : words) {
        const auto match = std::find_if(alone.begin(), alone.end(), [&](const WordTiming &other) {
            return other.word == word.word && std::abs(other.start - word.start) < 0.15f;
        });
        sameWords += match != alone.end() ? 1 : 0;
    }
    EXPECT_GE(sameWords, words.size() * 3 / 4) << (words.size() - sameWords) << " words differ";
    EXPECT_LE(words.back().end, 7.2f);

    // An open utterance gives no posteriors; the acoustic fit of each word stands in, which
    // differs from word to word.
    float lowest = 1;
    float highest = 0;
    for (const WordTiming &word : words) {
        EXPECT_GT(word.probability, 0.0f);
        EXPECT_LE(word.probability, 1.0f);
        lowest = std::min(lowest, word.probability);
        highest = std::max(highest, word.probability);
    }
    EXPECT_LT(lowest, highest);
}

TEST_F(PocketSphinxStreamTest, AContinuedDecodeSearchesOnlyTheAudioItHasNotHeard)
{
    // The second decode is given silence where the speech was: the words heard there the first
    // time stay, since that audio is not searched again. The samples just before the new audio
    // are the ones heard, so the decoder takes the array as the same stream.
    const std::vector<float> audio = recording("0870");
    const uint64_t stream = newStream();
    const std::vector<WordTiming> first = decode(slice(audio, 3.0), stream);
    ASSERT_GE(first.size(), 4u);
    std::vector<float> blanked = slice(audio, 4.0);
    std::fill(blanked.begin(), blanked.begin() + 2 * 16000, 0.0f);
    const std::vector<WordTiming> second = decode(blanked, stream);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().word, first.front().word);
    EXPECT_LT(second.front().start, 1.0f);
}

TEST_F(PocketSphinxStreamTest, AudioThatDoesNotGoOnFromWhatWasHeardStartsAfresh)
{
    // As in the test above, the blanked speech shows whether the first decode was continued.
    const std::vector<float> audio = recording("0870");
    struct Case {
        const char *name;
        bool sameStream;
        double blankUpTo;   // seconds blanked from the array's start
        double secondEnd;   // seconds of audio in the second array
        float clip;
    };
    const Case cases[] = {
        {"another stream", false, 2.0, 4.0, 0},
        {"other samples where the heard audio ends", true, 3.0, 4.0, 0},
        {"an array that ends before the audio heard", true, 2.0, 2.5, 0},
    };
    for (const Case &c : cases) {
        const uint64_t stream = newStream();
        decode(slice(audio, 3.0), stream);
        std::vector<float> blanked = slice(audio, c.secondEnd);
        std::fill(blanked.begin(), blanked.begin() + static_cast<std::ptrdiff_t>(c.blankUpTo * 16000), 0.0f);
        const std::vector<WordTiming> second = decode(blanked, c.sameStream ? stream : newStream(), 0, c.clip);
        for (const WordTiming &word : second)
            EXPECT_GE(word.start, c.blankUpTo - 0.3) << c.name << ": " << word.word.toStdString();
    }

    // A decode point more than the carried seconds after the utterance's start begins a new one:
    // words before it are gone.
    const uint64_t stream = newStream();
    std::vector<float> longAudio(13 * 16000, 0.0f);
    std::copy(audio.begin(), audio.end(), longAudio.begin());
    std::copy(audio.begin(), audio.begin() + 3 * 16000, longAudio.begin() + 10 * 16000);
    decode(slice(longAudio, 8.0), stream);
    const std::vector<WordTiming> later = decode(longAudio, stream, 0, 10.5f);
    for (const WordTiming &word : later)
        EXPECT_GE(word.start, 10.5f) << word.word.toStdString();
}

TEST_F(PocketSphinxStreamTest, ABufferCutAtItsFrontGoesOnWithTimesOfTheShorterArray)
{
    // The system audio's buffer loses its oldest samples; its positions stay those of the stream.
    const std::vector<float> audio = recording("0870");
    const uint64_t stream = newStream();
    const std::vector<WordTiming> whole = decode(slice(audio, 5.0), stream);
    const std::vector<WordTiming> cut = decode(slice(audio, 6.0, 16000), stream, 16000);
    ASSERT_FALSE(cut.empty());
    const auto later = std::find_if(whole.begin(), whole.end(), [](const WordTiming &w) { return w.start > 1.5f; });
    ASSERT_NE(later, whole.end());
    const auto same = std::find_if(cut.begin(), cut.end(), [&](const WordTiming &w) { return w.word == later->word; });
    ASSERT_NE(same, cut.end());
    EXPECT_NEAR(same->start, later->start - 1.0f, 0.05f);
}

TEST_F(PocketSphinxStreamTest, StreamAndOneOffDecodesTakeTurnsAndOneOffsDependOnNoEarlierDecode)
{
    // pocketsphinx mixes whole-utterance and block-wise feeding badly (an assertion ends the
    // process after a short whole utterance), so every decode feeds blocks; a one-off decode
    // starts from the model's cepstral mean whatever was decoded before.
    const std::vector<float> speech = readRawPcm16(testData + "goforward.raw");
    const std::vector<QString> expected{"go", "forward", "ten", "meters"};
    const uint64_t stream = newStream();
    const std::vector<WordTiming> first = decodeAlone(speech);
    EXPECT_EQ(spelledWords(first), expected);
    decodeAlone(slice(speech, 1.0));
    decode(slice(speech, 2.0), stream);
    decode(recording("0870"), newStream());
    const std::vector<WordTiming> again = decodeAlone(speech);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].word, first[i].word);
        EXPECT_EQ(again[i].start, first[i].start);
        EXPECT_EQ(again[i].probability, first[i].probability);
    }
    EXPECT_EQ(spelledWords(decode(speech, stream)), expected);
}

TEST(PocketSphinxModelTest, MissingFilesAndUnknownNamesSayWhatToDo)
{
    QTemporaryDir empty;
    SpeechEngineConfiguration configuration;
    configuration.model = QStringLiteral("pocketsphinx-en-us");
    try {
        makeFactory({empty.path()}).create(configuration);
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.localizedDescription().contains("apt install pocketsphinx-en-us"));
        EXPECT_TRUE(error.localizedDescription().contains(empty.path()));
    }
    configuration.model = QStringLiteral("large-v3");
    try {
        makeFactory().create(configuration);
        FAIL() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.localizedDescription().contains("\"large-v3\""));
        EXPECT_TRUE(error.localizedDescription().contains("\"pocketsphinx-en-us\""));
    }
}

} // namespace
