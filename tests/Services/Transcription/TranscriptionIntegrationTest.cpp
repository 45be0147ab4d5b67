// Real speech, played into the private audio server's virtual microphone, through the PulseAudio
// recorder, the pocketsphinx engine and the transcription service.
#include "Platform/Linux/LinuxPermissions.h"
#include "Platform/Linux/LinuxSystemSpeech.h"
#include "Platform/PocketSphinx/PocketSphinxEngine.h"
#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Pulse/PulseMicRecorder.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "Services/Transcription/TranscriptionService.h"
#include "support/EventLoop.h"
#include "support/PulseDaemon.h"
#include "support/SpeechSamples.h"

#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {

struct Segment {
    QString text;
    double confidence;
    AudioSource source;
};

// How many of `expected` appear in `heard` in the same order (a longest common subsequence).
size_t wordsInOrder(const std::vector<QString> &expected, const std::vector<QString> &heard)
{
    std::vector<std::vector<size_t>> table(expected.size() + 1, std::vector<size_t>(heard.size() + 1, 0));
    for (size_t i = 1; i <= expected.size(); ++i)
        for (size_t j = 1; j <= heard.size(); ++j)
            table[i][j] = expected[i - 1] == heard[j - 1] ? table[i - 1][j - 1] + 1
                                                          : std::max(table[i - 1][j], table[i][j - 1]);
    return table[expected.size()][heard.size()];
}

template <typename Fn>
void offMain(Fn fn)
{
    auto future = std::async(std::launch::async, fn);
    ASSERT_TRUE(processEventsUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    future.get();
}

// The service on the real engine, recorder and system-audio capture of the private server, and
// what it reports.
struct RealStreaming {
    RealStreaming()
    {
        service.setOnConfirmedSegment([this](const QString &text, double confidence, AudioSource source) {
            std::lock_guard lock(mutex);
            segments.push_back({text, confidence, source});
        });
        service.setOnError([this](const QString &message) {
            std::lock_guard lock(mutex);
            errors.append(message);
        });
        service.setOnMicrophoneLost([this] { ++microphonesLost; });
    }

    // Loads the model, starts the capture in the modes that read it, then streaming.
    void start(AudioCaptureMode mode, std::optional<uint32_t> microphone = std::nullopt)
    {
        offMain([&] { service.initialize(factory->recommendedModel()); });
        ASSERT_TRUE(service.isModelReady());
        SystemAudioCapture *systemAudio = nullptr;
        if (mode != AudioCaptureMode::micOnly) {
            ASSERT_FALSE(capture.startCapture().has_value());
            systemAudio = &capture;
        }
        offMain([&] { service.startStreaming(microphone, QStringLiteral("en"), systemAudio, mode); });
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_TRUE(service.isTranscribing());
    }

    // The words of the segments confirmed for a source, in order.
    std::vector<QString> wordsOf(AudioSource source)
    {
        std::lock_guard lock(mutex);
        std::vector<QString> words;
        for (const Segment &segment : segments)
            if (segment.source == source)
                for (const QString &word : plainWords(segment.text))
                    words.push_back(word);
        return words;
    }

    // What the service reports goes first, so that it outlives the service.
    std::mutex mutex;
    std::vector<Segment> segments;
    QStringList errors;
    int microphonesLost = 0; // main thread
    std::shared_ptr<PulseAudioSystem> audioSystem = std::make_shared<PulseAudioSystem>();
    std::shared_ptr<PocketSphinxEngineFactory> factory = std::make_shared<PocketSphinxEngineFactory>(
        [audioSystem = audioSystem] { return std::make_unique<PulseMicRecorder>(audioSystem); });
    TranscriptionService service{factory, std::make_shared<LinuxPermissions>(), std::make_shared<LinuxSystemSpeech>()};
    SystemAudioCapture capture{audioSystem};
};

// Plays read speech into `sink` while the service streams in `mode`, and judges what it confirmed.
void expectSpeechConfirmed(AudioCaptureMode mode, const QString &sink, AudioSource expectedSource)
{
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().isRunning());
    QTemporaryDir folder;
    // Read speech (espeak-ng's voice is too far from the acoustic model to judge accuracy by).
    QString sentence;
    const QString wav = joinTestRecordings(folder.path(), 0.8, 6.0, &sentence);

    RealStreaming streaming;
    ASSERT_NO_FATAL_FAILURE(streaming.start(mode));
    TranscriptionService &service = streaming.service;
    SystemAudioCapture &capture = streaming.capture;
    std::mutex &mutex = streaming.mutex;
    const std::vector<Segment> &segments = streaming.segments;

    offMain([&] { ASSERT_TRUE(PulseDaemonEnvironment::daemon().play(wav, sink)); });
    processEventsFor(1500);
    const std::vector<TranscriptionService::UnconfirmedItem> flushed = service.stopStreaming();
    capture.stopCapture();

    std::lock_guard lock(mutex);
    std::vector<QString> heard;
    QStringList texts;
    for (const Segment &segment : segments) {
        EXPECT_EQ(segment.source, expectedSource);
        EXPECT_GT(segment.confidence, 0.0);
        EXPECT_LE(segment.confidence, 1.0);
        texts.append(segment.text);
        for (const QString &word : plainWords(segment.text))
            heard.push_back(word);
    }
    const std::vector<QString> spoken = plainWords(sentence);
    const QString report = "confirmed: " + texts.join(" | ") + "\nflushed: "
                           + (flushed.empty() ? QString() : flushed.front().text);
    // Loosely judged: most of the spoken words, in their order.
    EXPECT_GE(wordsInOrder(spoken, heard), spoken.size() * 6 / 10) << report.toStdString();
    // Confirmed once: no segment comes twice, and the words heard are not many more than spoken
    // (a few may come again where a forced confirmation and the next agreement meet).
    for (qsizetype i = 1; i < texts.size(); ++i)
        EXPECT_NE(texts[i], texts[i - 1]) << report.toStdString();
    EXPECT_LE(heard.size(), spoken.size() * 5 / 4) << report.toStdString();
}

TEST(TranscriptionIntegrationTest, SpeechOnTheMicrophoneBecomesConfirmedSegmentsInOrder)
{
    expectSpeechConfirmed(AudioCaptureMode::micOnly, QStringLiteral("micsink"), AudioSource::mic);
}

TEST(TranscriptionIntegrationTest, SpeechPlayedByTheComputerBecomesConfirmedSegmentsInOrder)
{
    expectSpeechConfirmed(AudioCaptureMode::deviceOnly, QStringLiteral("spk"), AudioSource::device);
}

// The microphone goes away while both sources stream, and the server, whose default source is then
// the speakers' monitor (as when the only microphone goes), would move the microphone's stream
// there. What the computer plays next reaches the system audio's text only, and the service says
// that the microphone is lost.
TEST(TranscriptionIntegrationTest, AMicrophoneThatGoesAwayIsNotFollowedToTheSpeakersMonitor)
{
    PulseDaemon &daemon = PulseDaemonEnvironment::daemon();
    ASSERT_TRUE(daemon.isRunning());
    QTemporaryDir folder;
    QString sentence;
    const QString wav = joinTestRecordings(folder.path(), 0.8, 2.0, &sentence);
    const std::vector<int> headset = daemon.addMicrophone(QStringLiteral("headset"), QStringLiteral("Headset"));
    ASSERT_EQ(headset.size(), 2u);
    struct Restore {
        PulseDaemon &daemon;
        std::vector<int> modules; // what is still loaded of them is unloaded
        ~Restore()
        {
            daemon.setDefaultSource(QStringLiteral("mic"));
            for (const int module : modules)
                daemon.unloadModule(module);
        }
    } restore{daemon, headset};
    ASSERT_TRUE(daemon.setDefaultSource(QStringLiteral("spk.monitor")));

    RealStreaming streaming;
    ASSERT_NO_FATAL_FAILURE(
        streaming.start(AudioCaptureMode::both, PulseAudioSystem::deviceIDForSourceName(QStringLiteral("headset"))));
    MicRecorder &recorder = streaming.service.hushengine()->micRecorder();
    ASSERT_TRUE(processEventsUntil([&] { return recorder.sampleCount() >= 8000; })) << "the headset records";
    ASSERT_TRUE(daemon.unloadModule(headset[0]));
    EXPECT_TRUE(processEventsUntil([&] { return streaming.microphonesLost == 1; })) << "the microphone is lost";

    offMain([&] { ASSERT_TRUE(daemon.play(wav, QStringLiteral("spk"))); });
    const std::vector<QString> spoken = plainWords(sentence);
    EXPECT_TRUE(processEventsUntil(
        [&] { return wordsInOrder(spoken, streaming.wordsOf(AudioSource::device)) >= spoken.size() / 2; }, 60000))
        << "the played speech is heard as the system audio";
    const std::vector<TranscriptionService::UnconfirmedItem> flushed = streaming.service.stopStreaming();
    streaming.capture.stopCapture();

    EXPECT_TRUE(streaming.wordsOf(AudioSource::mic).empty()) << "the speakers' sound came as the microphone's";
    for (const TranscriptionService::UnconfirmedItem &item : flushed)
        EXPECT_TRUE(item.source != AudioSource::mic) << "handed back as the microphone's: " << item.text.toStdString();
    EXPECT_EQ(streaming.microphonesLost, 1);
}

} // namespace
