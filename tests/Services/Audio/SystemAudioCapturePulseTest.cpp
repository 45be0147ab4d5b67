#include "Services/Audio/SystemAudioCapture.h"

#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/PulseDaemon.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

static auto *const pulseEnvironment = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);

namespace {
using namespace std::chrono_literals;

PulseDaemon &daemon() { return PulseDaemonEnvironment::daemon(); }

std::vector<float> captured(const SystemAudioCapture &capture)
{
    std::vector<float> copy;
    capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) { copy = samples; });
    return copy;
}

std::vector<float> resampledTo16k(const std::vector<float> &mono, int rate)
{
    if (rate == 16000)
        return mono;
    auto converter = SoxrAudioConverter::make(PcmFormat::monoFloat(rate), PcmFormat::monoFloat(16000));
    auto input = PcmBuffer::make(PcmFormat::monoFloat(rate), uint32_t(mono.size()));
    std::memcpy(input->floatChannelData(), mono.data(), mono.size() * sizeof(float));
    input->setFrameLength(uint32_t(mono.size()));
    auto output = PcmBuffer::make(PcmFormat::monoFloat(16000), uint32_t(mono.size() * 16000.0 / rate) + 1);
    converter->convert(*input, *output);
    return std::vector<float>(output->floatChannelData(), output->floatChannelData() + output->frameLength());
}

size_t onset(const std::vector<float> &samples, float threshold = 0.02f)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return i;
    return samples.size();
}

// The best normalised correlation of the reference with the capture, around where both begin.
double bestCorrelation(const std::vector<float> &capture, const std::vector<float> &reference)
{
    const long start = long(onset(capture)) - long(onset(reference));
    double best = 0;
    for (long lag = start - 1600; lag <= start + 1600; ++lag) {
        double cross = 0, energyCapture = 0, energyReference = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            const long j = lag + long(i);
            const double c = (j >= 0 && size_t(j) < capture.size()) ? capture[size_t(j)] : 0.0;
            cross += c * reference[i];
            energyCapture += c * c;
            energyReference += double(reference[i]) * reference[i];
        }
        if (energyCapture > 0 && energyReference > 0)
            best = std::max(best, cross / std::sqrt(energyCapture * energyReference));
    }
    return best;
}

std::vector<float> tone(double frequency, double seconds, int rate, float amplitude = 0.4f)
{
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * M_PI * frequency * double(i) / rate));
    return samples;
}

QString sourceOutputs()
{
    return daemon().pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
}

// The server's indexes of the record streams that clients made (not those of its own modules).
std::vector<int> clientRecordStreams()
{
    std::vector<int> indexes;
    const QString listing = daemon().pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    for (const QString &line : listing.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("protocol-native")))
            indexes.push_back(line.section(QLatin1Char('\t'), 0, 0).toInt());
    return indexes;
}

// The names of the sources that the record streams of clients record from.
QStringList clientRecordSources()
{
    QMap<QString, QString> sourceNames;
    const QString sources = daemon().pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    for (const QString &line : sources.split(QLatin1Char('\n')))
        sourceNames.insert(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1, 1));
    QStringList recorded;
    const QString listing = daemon().pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    for (const QString &line : listing.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("protocol-native")))
            recorded.append(sourceNames.value(line.section(QLatin1Char('\t'), 1, 1)));
    return recorded;
}

// Waits until the audio system has handed out the notices of every change of the server's
// defaults made so far. A change of the default microphone made now is noticed after them (the
// server sends its notices and answers in order, each answer with the defaults as they are then),
// and taking a listener off waits until the notice being handed out has been handed out whole.
// The default microphone is left at `microphone`.
bool waitForEarlierNotices(AudioSystem &audio, const QString &microphone)
{
    std::atomic<bool> noticed{false};
    const int token = audio.addChangeListener([&noticed](AudioSystem::Change change) {
        if (change == AudioSystem::Change::defaultInput)
            noticed = true;
    });
    const bool handedOut = daemon().setDefaultSource(microphone) && processEventsUntil([&] { return noticed.load(); });
    audio.removeChangeListener(token);
    return handedOut;
}

class SystemAudioCapturePulseTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        daemon().setDefaultSink(QStringLiteral("spk"));
        daemon().setDefaultSource(QStringLiteral("mic"));
        for (int module : m_modules)
            daemon().unloadModule(module);
    }

    // Plays a mono file into a sink and waits until the capture holds it.
    void playAndWait(SystemAudioCapture &capture, const QString &wav, const QString &sink, int64_t expectedSamples)
    {
        const int64_t before = capture.sampleCount();
        ASSERT_TRUE(daemon().play(wav, sink));
        ASSERT_TRUE(processEventsUntil([&] { return capture.sampleCount() >= before + expectedSamples; }));
        processEventsFor(200); // the tail of the sound
    }

    int addSpeaker(const QString &name, int rate, int channels)
    {
        const int module = daemon().addSpeaker(name, rate, channels);
        m_modules.push_back(module);
        return module;
    }

    QTemporaryDir m_dir;
    std::vector<int> m_modules;
};
} // namespace

TEST_F(SystemAudioCapturePulseTest, aToneOnTheSpeakersComesOutAs16kMonoWithItsEnergy)
{
    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>());
    ASSERT_FALSE(capture.startCapture().has_value());
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(capture.captureDeviceUID(), QStringLiteral("spk"));
    const QString outputs = sourceOutputs();
    EXPECT_TRUE(outputs.contains(QStringLiteral("Pallwyn System Audio"))) << qPrintable(outputs);

    const std::vector<float> reference = tone(440, 1.0, 48000);
    const QString wav = m_dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(writeFloatWav(wav, reference, 48000, 1));
    playAndWait(capture, wav, QStringLiteral("spk"), 16000);

    const std::vector<float> samples = captured(capture);
    EXPECT_GT(bestCorrelation(samples, resampledTo16k(reference, 48000)), 0.95);
    std::vector<float> energy;
    capture.withSamples([&](const std::vector<float> &s, const std::vector<float> &e) {
        energy = e;
        EXPECT_EQ(e.size(), s.size() / 768);
    });
    // A 0.4 sine has a root mean square of 0.28; the loudest windows show it.
    EXPECT_NEAR(*std::max_element(energy.begin(), energy.end()), 0.4f / std::sqrt(2.0f), 0.03f);
}

TEST_F(SystemAudioCapturePulseTest, speechOnTheSpeakersIsCapturedFaithfully)
{
    const QString wav = m_dir.filePath(QStringLiteral("speech.wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-s"), QStringLiteral("130"), QStringLiteral("-w"), wav,
                  QStringLiteral("The quick brown fox jumps over the lazy dog.")});
    ASSERT_TRUE(espeak.waitForFinished(30000));
    int rate = 0;
    const std::vector<float> speech = readMonoWav(wav, &rate);
    ASSERT_FALSE(speech.empty());

    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>());
    ASSERT_FALSE(capture.startCapture().has_value());
    playAndWait(capture, wav, QStringLiteral("spk"), int64_t(speech.size() * 16000 / rate));
    EXPECT_GT(bestCorrelation(captured(capture), resampledTo16k(speech, rate)), 0.9);
}

TEST_F(SystemAudioCapturePulseTest, aNewDefaultOutputRebuildsTheCaptureOnIt)
{
    // Another rate and channel count, so that the rebuild makes a new converter.
    ASSERT_GE(addSpeaker(QStringLiteral("headphones"), 44100, 1), 0);
    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>(), Clock::steady(), 100ms);
    ASSERT_FALSE(capture.startCapture().has_value());

    const QString first = m_dir.filePath(QStringLiteral("first.wav"));
    ASSERT_TRUE(writeFloatWav(first, tone(300, 0.5, 48000), 48000, 1));
    playAndWait(capture, first, QStringLiteral("spk"), 8000);
    const int64_t beforeRebuild = capture.sampleCount();

    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("headphones")));
    ASSERT_TRUE(processEventsUntil([&] { return capture.captureDeviceUID() == QStringLiteral("headphones"); }));
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_GE(capture.sampleCount(), beforeRebuild); // the samples stay

    const std::vector<float> reference = tone(660, 1.0, 44100);
    const QString second = m_dir.filePath(QStringLiteral("second.wav"));
    ASSERT_TRUE(writeFloatWav(second, reference, 44100, 1));
    const int64_t atRebuild = capture.sampleCount();
    playAndWait(capture, second, QStringLiteral("headphones"), 16000);
    const std::vector<float> samples = captured(capture);
    const std::vector<float> afterRebuild(samples.begin() + long(atRebuild), samples.end());
    EXPECT_GT(bestCorrelation(afterRebuild, resampledTo16k(reference, 44100)), 0.95);
}

TEST_F(SystemAudioCapturePulseTest, threeQuickChangesGiveOneRebuild)
{
    ASSERT_GE(addSpeaker(QStringLiteral("left"), 48000, 2), 0);
    ASSERT_GE(addSpeaker(QStringLiteral("right"), 48000, 2), 0);
    // The delay is measured on a clock that stands still until every notice of the changes is in.
    ManualClock clock;
    const auto audio = std::make_shared<PulseAudioSystem>();
    SystemAudioCapture capture(audio, clock, 500ms);
    ASSERT_FALSE(capture.startCapture().has_value());
    const std::vector<int> before = clientRecordStreams();
    ASSERT_EQ(before.size(), 1u);

    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("left")));
    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("right")));
    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("left")));
    ASSERT_TRUE(waitForEarlierNotices(*audio, QStringLiteral("spk.monitor")));
    clock.advance(500ms);
    // Rebuilt on the last output, and nothing more waits: no other rebuild can come.
    ASSERT_TRUE(processEventsUntil([&] {
        return capture.captureDeviceUID() == QStringLiteral("left") && !capture.hasPendingRebuild();
    }));

    // One new stream: the server numbered exactly one record stream since the first.
    const std::vector<int> after = clientRecordStreams();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], before[0] + 1);
}

TEST_F(SystemAudioCapturePulseTest, stopReleasesTheStream)
{
    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>());
    ASSERT_FALSE(capture.startCapture().has_value());
    ASSERT_TRUE(sourceOutputs().contains(QStringLiteral("Pallwyn System Audio")));
    capture.stopCapture();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(capture.sampleCount(), 0);
    EXPECT_FALSE(sourceOutputs().contains(QStringLiteral("Pallwyn System Audio")));
}

TEST_F(SystemAudioCapturePulseTest, followsTheServerWhenItsOutputVanishes)
{
    const int module = daemon().addSpeaker(QStringLiteral("dock"), 48000, 2);
    ASSERT_GE(module, 0);
    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("dock")));
    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>(), Clock::steady(), 50ms);
    ASSERT_FALSE(capture.startCapture().has_value());
    ASSERT_EQ(capture.captureDeviceUID(), QStringLiteral("dock"));

    // The server falls back to the speakers: the capture follows them.
    daemon().unloadModule(module);
    ASSERT_TRUE(processEventsUntil([&] { return capture.captureDeviceUID() == QStringLiteral("spk"); }));
    EXPECT_TRUE(capture.isCapturing());
}

TEST_F(SystemAudioCapturePulseTest, aVanishedOutputNeverLetsTheMicrophoneIntoTheCapture)
{
    const int module = daemon().addSpeaker(QStringLiteral("usb"), 48000, 2);
    ASSERT_GE(module, 0);
    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("usb")));
    // The rebuild waits on a clock that stands still until the test has seen what the capture
    // records between the loss and the rebuild.
    ManualClock clock;
    SystemAudioCapture capture(std::make_shared<PulseAudioSystem>(), clock, 3000ms);
    ASSERT_FALSE(capture.startCapture().has_value());

    // Someone talks into the microphone all along; the speakers stay silent.
    const QString voice = m_dir.filePath(QStringLiteral("voice.wav"));
    ASSERT_TRUE(writeFloatWav(voice, tone(440, 4.0, 48000), 48000, 1));
    QProcess talker;
    talker.start(QStringLiteral("paplay"), {QStringLiteral("--device=micsink"), voice});
    ASSERT_TRUE(talker.waitForStarted());
    ASSERT_TRUE(processEventsUntil([] {
        return !daemon().pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).isEmpty();
    }));

    // The server deals with the loss before it answers the unloading; the capture hears of the new
    // default output, and its rebuild waits.
    daemon().unloadModule(module);
    ASSERT_TRUE(processEventsUntil([&] { return capture.hasPendingRebuild(); }));
    for (const QString &source : clientRecordSources())
        EXPECT_TRUE(source.endsWith(QStringLiteral(".monitor"))) << "a stream of ours records " << source.toStdString();
    const std::vector<float> samples = captured(capture);
    clock.advance(3000ms);
    ASSERT_TRUE(processEventsUntil([&] { return capture.captureDeviceUID() == QStringLiteral("spk"); }));
    talker.kill();
    talker.waitForFinished();

    float loudest = 0;
    for (float sample : samples)
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_LT(loudest, 0.01f) << "the microphone was recorded as system audio";
    EXPECT_TRUE(capture.isCapturing());
}
