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

// A microphone that goes away ends its recording, which says so; while it is away it cannot be
// recorded again, and once it is back under the same name the recording goes on in the same
// buffer: the samples before the drop-out stay where they were, the new ones follow them.
TEST(PulseMicRecorderTest, AMicrophoneBackUnderItsNameIsRecordedOnAfterItsSamples)
{
    PulseDaemon &daemon = PulseDaemonEnvironment::daemon();
    ASSERT_TRUE(daemon.isRunning());
    std::vector<int> flaky = daemon.addMicrophone(QStringLiteral("flaky"), QStringLiteral("Flaky"));
    ASSERT_EQ(flaky.size(), 2u);
    struct Unload {
        PulseDaemon &daemon;
        std::vector<int> &modules;
        ~Unload()
        {
            for (const int module : modules)
                daemon.unloadModule(module);
        }
    } unload{daemon, flaky};
    auto audioSystem = std::make_shared<PulseAudioSystem>();
    const std::optional<uint32_t> mic = deviceIdOf(*audioSystem, QStringLiteral("flaky"));
    ASSERT_TRUE(mic.has_value());

    PulseMicRecorder recorder(audioSystem);
    std::atomic<int> ended{0};
    recorder.setOnRecordingEnded([&] { ++ended; });
    recorder.startRecordingLive(mic, {});
    ASSERT_TRUE(processEventsUntil([&] { return recorder.sampleCount() >= 8000; }));

    ASSERT_TRUE(daemon.unloadModule(flaky[0]));
    ASSERT_TRUE(processEventsUntil([&] { return ended == 1; })) << "the recording ends with its microphone";
    const int64_t beforeTheDrop = recorder.sampleCount();
    EXPECT_THROW(recorder.reopenRecordingLive(), Error) << "recorded again while away";

    flaky[0] = daemon.loadModule(QStringLiteral("module-remap-source"),
                                 {QStringLiteral("source_name=flaky"), QStringLiteral("master=flaky_feed.monitor"),
                                  QStringLiteral("source_properties=device.description=Flaky")});
    ASSERT_GE(flaky[0], 0);
    ASSERT_TRUE(processEventsUntil([&] { return deviceIdOf(*audioSystem, QStringLiteral("flaky")).has_value(); }));
    recorder.reopenRecordingLive();
    EXPECT_GE(recorder.sampleCount(), beforeTheDrop) << "the samples before the drop-out are kept";
    EXPECT_TRUE(processEventsUntil([&] { return recorder.sampleCount() >= beforeTheDrop + 8000; }))
        << "recorded on after the samples held";
    recorder.stopRecording();
    EXPECT_EQ(ended, 1);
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
