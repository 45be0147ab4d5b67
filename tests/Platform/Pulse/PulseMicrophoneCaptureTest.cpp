#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Pulse/PulseMicrophoneCapture.h"
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "Services/SystemSpeech/AppleSpeechMicTranscriber.h"
#include "Services/SystemSpeech/MicSampleDecoding.h"
#include "support/EventLoop.h"
#include "support/ExpectTranscriberError.h"
#include "support/FakeSystemSpeech.h"
#include "support/PulseDaemon.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <pulse/error.h>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {

float rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float x : samples)
        sum += double(x) * x;
    return samples.empty() ? 0.0f : float(std::sqrt(sum / double(samples.size())));
}

// Spoken words as a WAV file: espeak-ng at a slow rate, then sox to the rate and channels asked.
QString makeSpeech(const QTemporaryDir &dir, int rate, int channels)
{
    const QString spoken = dir.filePath("spoken.wav");
    const QString converted = dir.filePath(QStringLiteral("speech-%1-%2.wav").arg(rate).arg(channels));
    if (QProcess::execute("espeak-ng", {"-s", "130", "-w", spoken, "the quick brown fox jumps over the lazy dog"}) != 0)
        return {};
    if (QProcess::execute("sox", {spoken, "-r", QString::number(rate), "-c", QString::number(channels), "-b", "16",
                                  converted}) != 0)
        return {};
    return converted;
}

class PulseMicrophoneCaptureTest : public ::testing::Test
{
protected:
    PulseDaemon &daemon() { return PulseDaemonEnvironment::daemon(); }

    // A null sink in format whose monitor is the microphone under test; unloaded after the test.
    uint32_t addFeed(const QString &name, const QString &format, int rate, int channels)
    {
        const int module = daemon().loadModule("module-null-sink", {"sink_name=" + name, "format=" + format,
                                                                    QStringLiteral("rate=%1").arg(rate),
                                                                    QStringLiteral("channels=%1").arg(channels)});
        EXPECT_GE(module, 0);
        m_modules.push_back(module);
        return PulseAudioSystem::deviceIDForSourceName(name + ".monitor");
    }

    void TearDown() override
    {
        for (int module : m_modules)
            daemon().unloadModule(module);
    }

    std::shared_ptr<AppleSpeechMicTranscriber> make(std::optional<uint32_t> device)
    {
        return AppleSpeechMicTranscriber::make({speech, microphone, SoxrAudioConverter::factory()}, device, "en",
                                               {nullptr, nullptr, [this](const QString &m) { errors << m; }});
    }

    bool microphoneStreamOpen()
    {
        return daemon().pactl({"list", "source-outputs"}).contains("Pallwyn Microphone");
    }

    std::shared_ptr<FakeSystemSpeech> speech = std::make_shared<FakeSystemSpeech>();
    std::shared_ptr<PulseMicrophoneCapture> microphone = std::make_shared<PulseMicrophoneCapture>();
    QStringList errors;
    std::vector<int> m_modules;
};

} // namespace

// Sources of each sample kind are described with the flag bits and sizes the decoders read.
TEST(PulseMicrophoneCaptureDescribe, SampleSpecsMapToStreamDescriptions)
{
    struct Case
    {
        pa_sample_format_t format;
        uint32_t bits;
        uint32_t flags;
        uint32_t bytesPerSample;
        bool decodable;
    };
    const std::vector<Case> cases{
        {PA_SAMPLE_FLOAT32LE, 32, 0x1 | 0x8, 4, true},  {PA_SAMPLE_FLOAT32BE, 32, 0x1 | 0x8, 4, true},
        {PA_SAMPLE_S16LE, 16, 0x4 | 0x8, 2, true},      {PA_SAMPLE_S16BE, 16, 0x4 | 0x8, 2, true},
        {PA_SAMPLE_S32LE, 32, 0x4 | 0x8, 4, true},      {PA_SAMPLE_S24LE, 24, 12, 3, false},
        {PA_SAMPLE_S24_32LE, 24, 0x4, 4, false},        {PA_SAMPLE_U8, 8, 0x8, 1, false},
        {PA_SAMPLE_ULAW, 8, 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(pa_sample_format_to_string(c.format));
        const AudioStreamDescription d = PulseMicrophoneCapture::describe(pa_sample_spec{c.format, 44100, 2});
        EXPECT_EQ(d.sampleRate, 44100);
        EXPECT_EQ(d.channelsPerFrame, 2u);
        EXPECT_EQ(d.bitsPerChannel, c.bits);
        EXPECT_EQ(d.formatFlags, c.flags);
        EXPECT_EQ(d.bytesPerFrame, 2 * c.bytesPerSample);
        EXPECT_EQ(MicSampleDecoding::sampleKind(d).has_value(), c.decodable);
    }
}

TEST_F(PulseMicrophoneCaptureTest, DefaultDeviceAndStreamDescriptionComeFromTheServer)
{
    EXPECT_EQ(microphone->defaultInputDevice(), PulseAudioSystem::deviceIDForSourceName("mic"));

    const uint32_t feed = addFeed("feed32", "s32le", 22050, 2);
    const AudioStreamDescription description = microphone->inputStreamDescription(feed);
    EXPECT_EQ(description.sampleRate, 22050);
    EXPECT_EQ(description.channelsPerFrame, 2u);
    EXPECT_EQ(description.bitsPerChannel, 32u);
    try {
        microphone->inputStreamDescription(12345);
        ADD_FAILURE() << "a device the server does not have was described";
    } catch (const Error &error) {
        EXPECT_EQ(error.domain(), MicrophoneCapture::statusErrorDomain());
        EXPECT_EQ(error.code(), PA_ERR_NOENTITY);
    }
}

// Speech played into a 44.1 kHz stereo 16-bit microphone arrives at the analyzer as 16 kHz mono
// float, at about its own level and length.
TEST_F(PulseMicrophoneCaptureTest, SpeechArrivesConvertedAtTheAnalyzer)
{
    QTemporaryDir dir;
    const QString speechFile = makeSpeech(dir, 44100, 2);
    ASSERT_FALSE(speechFile.isEmpty());
    int speechRate = 0;
    const std::vector<float> played = readMonoWav(dir.filePath("spoken.wav"), &speechRate);
    ASSERT_GT(speechRate, 0);
    const double seconds = double(played.size()) / speechRate;

    const uint32_t feed = addFeed("feed16", "s16le", 44100, 2);
    auto transcriber = make(feed);
    transcriber->start();
    const auto state = transcriber->captureState();
    EXPECT_TRUE(state.hasResampler);
    ASSERT_TRUE(state.sourceFormat);
    EXPECT_EQ(state.sourceFormat->sampleRate, 44100);
    EXPECT_TRUE(microphoneStreamOpen());

    ASSERT_TRUE(daemon().play(speechFile, "feed16"));
    auto analyzer = speech->analyzer();
    // The speech, and the silence around it, reach the analyzer.
    ASSERT_TRUE(processEventsUntil([&] { return analyzer->inputFrames() >= size_t(seconds * 16000); }, 20000));
    transcriber->stop();
    EXPECT_FALSE(microphoneStreamOpen());

    const std::vector<float> received = analyzer->receivedSamples();
    std::vector<float> loud;
    for (float x : received)
        if (std::fabs(x) > 0.02f)
            loud.push_back(x);
    // Voiced speech covers a good part of the words' length, at a level near the played one.
    EXPECT_GT(double(loud.size()) / 16000, 0.3 * seconds);
    std::vector<float> playedLoud;
    for (float x : played)
        if (std::fabs(x) > 0.02f)
            playedLoud.push_back(x);
    EXPECT_NEAR(rms(loud) / rms(playedLoud), 1.0, 0.15);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    ASSERT_TRUE(transcriber->captureState().retainedBufferCount == 0);
}

// A microphone whose samples no decoder takes is refused at set-up with one clear error, and no
// stream is left open (it used to start and then fail on every cycle).
TEST_F(PulseMicrophoneCaptureTest, UndecodableSourceFailsAtStartWithOneError)
{
    const uint32_t feed = addFeed("feed24", "s24le", 48000, 2);
    {
        auto transcriber = make(feed);
        expectThrowsError([&] { transcriber->start(); }, 8, "Unsupported microphone stream format (24-bit, flags 12).");
        EXPECT_FALSE(microphoneStreamOpen());
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PulseMicrophoneCaptureTest, DefaultMicrophoneIsCapturedWhenNoneIsChosen)
{
    auto transcriber = make(std::nullopt);
    transcriber->start();
    EXPECT_EQ(transcriber->captureState().deviceID, PulseAudioSystem::deviceIDForSourceName("mic"));
    EXPECT_TRUE(microphoneStreamOpen());
    // The server feeds a running stream even in silence: cycles arrive.
    ASSERT_TRUE(processEventsUntil([&] { return speech->analyzer()->inputCount() > 5; }));
    transcriber.reset();
    EXPECT_FALSE(microphoneStreamOpen());
}
