#include "Extensions/Error.h"
#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Pulse/PulseMicRecorder.h"
#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"
#include "support/PulseDaemon.h"
#include "support/SpeechSamples.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {

std::optional<uint32_t> deviceIdOf(AudioSystem &audioSystem, const QString &sourceName)
{
    if (const auto devices = audioSystem.inputDevices())
        for (const AudioSystem::InputDevice &device : *devices)
            if (device.uid == sourceName)
                return device.id;
    return std::nullopt;
}

// Speech played into the virtual microphone arrives as 16 kHz samples whose energy track shows
// the voice, and the quiet before it as silence.
TEST(PulseMicRecorderTest, RecordsTheChosenMicrophoneWithItsEnergy)
{
    ASSERT_TRUE(PulseDaemonEnvironment::daemon().isRunning());
    QTemporaryDir folder;
    const QString wav = synthesizeSpeechWav(QStringLiteral("testing one two three"), folder.path(),
                                            QStringLiteral("speech.wav"), 110);
    auto audioSystem = std::make_shared<PulseAudioSystem>();
    const std::optional<uint32_t> mic = deviceIdOf(*audioSystem, QStringLiteral("mic"));
    ASSERT_TRUE(mic.has_value());

    PulseMicRecorder recorder(audioSystem);
    std::atomic<size_t> delivered{0};
    recorder.startRecordingLive(mic, [&](const std::vector<float> &samples) { delivered += samples.size(); });
    ASSERT_TRUE(processEventsUntil([&] { return recorder.sampleCount() >= 8000; }));
    EXPECT_FALSE(energyHoldsVoice(recorder.recentEnergy(5), 0.5f, 0.3f));

    ASSERT_TRUE(PulseDaemonEnvironment::daemon().play(wav, QStringLiteral("micsink")));
    const auto voiceRecorded = [&] {
        const auto seconds = float(recorder.sampleCount()) / MicRecorder::sampleRate;
        return energyHoldsVoice(recorder.recentEnergy(size_t(seconds * 10)), seconds, 0.3f);
    };
    EXPECT_TRUE(processEventsUntil(voiceRecorded));

    recorder.stopRecording();
    const int64_t stopped = recorder.sampleCount();
    EXPECT_EQ(int64_t(delivered.load()), stopped) << "every block recorded was handed on";
    // A second recorder on the same microphone: by the time it has a few blocks, the stopped one
    // would have had its own.
    PulseMicRecorder witness(audioSystem);
    witness.startRecordingLive(mic, [](const std::vector<float> &) {});
    ASSERT_TRUE(processEventsUntil([&] { return witness.sampleCount() >= 8000; }));
    witness.stopRecording();
    EXPECT_EQ(recorder.sampleCount(), stopped);
    EXPECT_EQ(recorder.copySamples(0, stopped).size(), size_t(stopped));
}

TEST(PulseMicRecorderTest, AnUnknownMicrophoneIsAnError)
{
    auto audioSystem = std::make_shared<PulseAudioSystem>();
    PulseMicRecorder recorder(audioSystem);
    EXPECT_THROW(recorder.startRecordingLive(4000000000u, {}), Error);
}

// Unplugged: only the speakers' monitor is left, which the server then makes its default source.
// The recorder says so instead of recording the computer's own sound as the microphone.
TEST(PulseMicRecorderTest, TheSystemDefaultWithNoMicrophoneConnectedIsAnError)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    audioSystem->setInputDevices(std::vector<AudioSystem::InputDevice>{});
    PulseMicRecorder recorder(audioSystem);
    try {
        recorder.startRecordingLive(std::nullopt, {});
        FAIL() << "recording started without a microphone";
    } catch (const Error &error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("No microphone is connected."));
    }
    EXPECT_EQ(recorder.sampleCount(), 0);
}

} // namespace
