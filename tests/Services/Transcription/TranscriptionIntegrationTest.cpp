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

// Plays read speech into `sink` while the service streams in `mode`, and judges what it confirmed.
void expectSpeechConfirmed(AudioCaptureMode mode, const QString &sink, AudioSource expectedSource)
{
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().isRunning());
    QTemporaryDir folder;
    // Read speech (espeak-ng's voice is too far from the acoustic model to judge accuracy by).
    QString sentence;
    const QString wav = joinTestRecordings(folder.path(), 0.8, 6.0, &sentence);

    auto audioSystem = std::make_shared<PulseAudioSystem>();
    auto factory = std::make_shared<PocketSphinxEngineFactory>(
        [audioSystem] { return std::make_unique<PulseMicRecorder>(audioSystem); });
    TranscriptionService service(factory, std::make_shared<LinuxPermissions>(), std::make_shared<LinuxSystemSpeech>());
    SystemAudioCapture capture(audioSystem);
    std::mutex mutex;
    std::vector<Segment> segments;
    QStringList errors;
    service.setOnConfirmedSegment([&](const QString &text, double confidence, AudioSource source) {
        std::lock_guard lock(mutex);
        segments.push_back({text, confidence, source});
    });
    service.setOnError([&](const QString &message) {
        std::lock_guard lock(mutex);
        errors.append(message);
    });

    offMain([&] { service.initialize(factory->recommendedModel()); });
    ASSERT_TRUE(service.isModelReady());
    SystemAudioCapture *systemAudio = nullptr;
    if (mode != AudioCaptureMode::micOnly) {
        ASSERT_FALSE(capture.startCapture().has_value());
        systemAudio = &capture;
    }
    offMain([&] { service.startStreaming(std::nullopt, QStringLiteral("en"), systemAudio, mode); });
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(service.isTranscribing());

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

} // namespace
