#include "Extensions/Error.h"
#include "Platform/PocketSphinx/PocketSphinxEngine.h"
#include "support/FakeSpeechEngine.h"
#include "support/SpeechSamples.h"

#include <QTemporaryDir>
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
