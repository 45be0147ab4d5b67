/*
 * Unit tests of SystemAudioCapture against a fake audio system. They cover the down-mix of buffer
 * layouts to mono, the root mean square energy kept per 768-sample window, trimming and the bound
 * on held samples, conversion to 16 kHz through a converter the audio system makes, start, stop
 * and failures, and following the default output with a delayed rebuild. Samples go in either
 * straight through processAudioInput or, once startCapture has run, through the fake's pushBlock,
 * and come back as copies taken inside withSamples. Manual clocks decide when a scheduled rebuild
 * falls due, so the tests never depend on real time.
 */
#include "Services/Audio/SystemAudioCapture.h"

#include "Platform/Soxr/SoxrAudioConverter.h"
#include "support/EventLoop.h"
#include "support/FailingAudioConverter.h"
#include "support/FakeAudioSystem.h"
#include "support/ManualClock.h"

#include <atomic>
#include <cstring>
#include <cmath>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

// Copies the held samples while withSamples gives access to them, so that assertions work on a
// snapshot and not inside the callback; the energy track is ignored.
std::vector<float> samplesOf(const SystemAudioCapture &capture)
{
    std::vector<float> copy;
    capture.withSamples([&](const std::vector<float> &samples, const std::vector<float> &) { copy = samples; });
    return copy;
}

// The same snapshot for the energy track, which holds one value per completed 768-sample window.
std::vector<float> energyOf(const SystemAudioCapture &capture)
{
    std::vector<float> copy;
    capture.withSamples([&](const std::vector<float> &, const std::vector<float> &energy) { copy = energy; });
    return copy;
}

// Wraps the vector's storage without copying; byteSize counts bytes, four per float, and the
// vector must outlive any buffer list made from it.
AudioBuffer bufferOf(const std::vector<float> &samples)
{
    return AudioBuffer{samples.data(), uint32_t(samples.size() * sizeof(float))};
}

// Appends count samples at 16 kHz, each window of 768 holding its own constant value.
void appendWindows(SystemAudioCapture &capture, int64_t count)
{
    // Window k, counting from 0, is filled with 0.001 * (k + 1), so samples 0..767 hold 0.001 and
    // 768..1535 hold 0.002. A constant window's energy equals its value, which lets a test tell
    // which window an energy entry belongs to.
    std::vector<float> block(static_cast<size_t>(count));
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.001f * float(i / 768 + 1);
    const AudioBufferList buffers{bufferOf(block)};
    // At 16 kHz mono the samples are kept as they come, with no converter and no startCapture, as
    // the mix and trim tests rely on.
    capture.processAudioInput(buffers, 16000, 1, false);
}

// Every channel of a frame gets the same value, so down-mixing gives back the one-channel sine.
std::vector<float> sine(double frequency, int rate, size_t frames, int channels, float amplitude = 0.5f)
{
    std::vector<float> interleaved(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[i * size_t(channels) + size_t(c)] =
                amplitude * float(std::sin(2 * M_PI * frequency * double(i) / rate));
    return interleaved;
}

// Records how much room each conversion was given, around the real converter.
class RecordingConverter : public AudioConverter
{
public:
    // Wraps a real soxr converter; the vector of capacities is held by reference and must outlive
    // this converter.
    RecordingConverter(const PcmFormat &from, const PcmFormat &to, std::vector<uint32_t> &capacities)
        : m_inner(SoxrAudioConverter::make(from, to)),
          m_capacities(capacities)
    {
    }
    Status convert(const PcmBuffer &input, PcmBuffer &output) override
    {
        // Recorded before the conversion, so each entry is the room the capture offered for one
        // block, whatever the converter then writes.
        m_capacities.push_back(output.frameCapacity());
        return m_inner->convert(input, output);
    }

private:
    std::unique_ptr<AudioConverter> m_inner;
    std::vector<uint32_t> &m_capacities;
};

} // namespace

// ---- Down-mix ----

struct MixCase
{
    // Used both as the test's name suffix and in failure output.
    const char *name;
    std::vector<std::vector<float>> buffers;
    // byteSizes[i] replaces the byte size of buffer i only where the vector reaches that far;
    // later buffers keep their real size.
    std::vector<uint32_t> byteSizes; // overrides, where a case needs odd sizes
    std::vector<bool> withoutData;   // buffers handed over without data
    int channels;
    bool nonInterleaved;
    std::vector<float> expected;
    // What ioCallbackCount must read after the one call to processAudioInput.
    int64_t expectedCallbacks;
};

class SystemAudioMixTest : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(SystemAudioMixTest, mixesDownToMono)
{
    const MixCase &c = GetParam();
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    AudioBufferList buffers;
    for (size_t i = 0; i < c.buffers.size(); ++i) {
        AudioBuffer buffer = bufferOf(c.buffers[i]);
        if (i < c.byteSizes.size())
            buffer.byteSize = c.byteSizes[i];
        if (i < c.withoutData.size() && c.withoutData[i])
            buffer.data = nullptr;
        buffers.push_back(buffer);
    }
    // One call per case. With separate buffers the tests show that at most the first two are
    // averaged, that a buffer without data is left out, and that frames past a shorter second
    // buffer keep the first one's value alone.
    capture.processAudioInput(buffers, 16000, c.channels, c.nonInterleaved);

    const std::vector<float> samples = samplesOf(capture);
    // The count is asserted first, so the per-sample loop never reads past either vector.
    ASSERT_EQ(samples.size(), c.expected.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i], c.expected[i], 1e-6f) << "sample " << i;
    EXPECT_EQ(capture.ioCallbackCount(), c.expectedCallbacks);
}

// Worked cases: separateStereo averages 1 with -1 and 1 with 1 into {0, 1}. interleavedSixChannels
// turns five zeros and 0.6 into 0.1. interleavedStereoDropsPartialFrame keeps (1 + 0) / 2 and
// drops the lone 0.5. A missing first buffer counts no callback, while three bytes, which hold no
// whole float, count one callback and give no samples. A channel count of 0 is read as mono.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SystemAudioMixTest,
    ::testing::Values(
        MixCase{"noBuffers", {}, {}, {}, 2, false, {}, 0},
        MixCase{"firstBufferWithoutData", {{1, 2}}, {}, {true}, 1, false, {}, 0},
        MixCase{"separateThreeBytes", {{1}}, {3}, {}, 1, true, {}, 1},
        MixCase{"separateStereo", {{1, 1}, {-1, 1}}, {}, {}, 2, true, {0, 1}, 1},
        MixCase{"separateStereoSecondWithoutData", {{0.5f, 1}, {-1, 1}}, {}, {false, true}, 2, true, {0.5f, 1}, 1},
        MixCase{"separateOneBufferForTwoChannels", {{0.25f, 0.75f}}, {}, {}, 2, true, {0.25f, 0.75f}, 1},
        MixCase{"separateMonoIgnoresSecond", {{0.25f, 0.75f}, {1, 1}}, {}, {}, 1, true, {0.25f, 0.75f}, 1},
        MixCase{"separateThirdChannelNotRead", {{1, 0}, {0, 1}, {9, 9}}, {}, {}, 3, true, {0.5f, 0.5f}, 1},
        MixCase{"separateShortSecondNeverOverread", {{1, 1, 1}, {-1}}, {}, {}, 2, true, {0, 1, 1}, 1},
        MixCase{"interleavedThreeChannels", {{0.3f, 0.6f, 0.9f}}, {}, {}, 3, false, {0.6f}, 1},
        MixCase{"interleavedSameBytesAsMono", {{0.3f, 0.6f, 0.9f}}, {}, {}, 1, false, {0.3f, 0.6f, 0.9f}, 1},
        MixCase{"interleavedNoChannelsAsMono", {{0.3f, 0.6f}}, {}, {}, 0, false, {0.3f, 0.6f}, 1},
        MixCase{"interleavedStereoDropsPartialFrame", {{1, 0, 0.5f}}, {}, {}, 2, false, {0.5f}, 1},
        MixCase{"interleavedStereoShorterThanFrame", {{1}}, {}, {}, 2, false, {}, 1},
        MixCase{"interleavedSixChannels", {{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0.6f}}, {}, {}, 6, false, {1, 0.1f}, 1}),
    [](const ::testing::TestParamInfo<MixCase> &info) { return std::string(info.param.name); });

// ---- Energy and the window carried between blocks ----

TEST(SystemAudioCaptureTest, energyWindowCarriesOverBetweenBlocks)
{
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    const std::vector<float> block(500, 0.5f);
    const AudioBufferList buffers{bufferOf(block)};
    // The two blocks of 500 fill one window of 768 and leave 232 samples of 0.5 waiting.
    capture.processAudioInput(buffers, 16000, 1, false);
    capture.processAudioInput(buffers, 16000, 1, false);

    EXPECT_EQ(samplesOf(capture).size(), 1000u);
    ASSERT_EQ(energyOf(capture).size(), 1u);
    EXPECT_NEAR(energyOf(capture)[0], 0.5f, 1e-6f);

    // 232 samples wait in the window; 536 more complete it.
    const std::vector<float> rest(536, 0.25f);
    const AudioBufferList restBuffers{bufferOf(rest)};
    capture.processAudioInput(restBuffers, 16000, 1, false);
    ASSERT_EQ(energyOf(capture).size(), 2u);
    // 232 * 0.25 is the squared sum of the waiting 0.5 samples, and 536 * 0.0625 is that of the
    // new 0.25 samples.
    EXPECT_NEAR(energyOf(capture)[1], std::sqrt((232 * 0.25f + 536 * 0.0625f) / 768), 1e-5f);
    // Each of the three calls had sound in the part that is looked at, so each one counts.
    EXPECT_EQ(capture.ioNonZeroCount(), 3);
}

TEST(SystemAudioCaptureTest, silentBlocksDoNotCountAsSound)
{
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    std::vector<float> block(512, 0.0f);
    block[300] = 1.0f; // beyond the first 256 samples that are looked at
    const AudioBufferList buffers{bufferOf(block)};
    // The callback is counted even though nothing in it counts as sound.
    capture.processAudioInput(buffers, 16000, 1, false);
    EXPECT_EQ(capture.ioCallbackCount(), 1);
    EXPECT_EQ(capture.ioNonZeroCount(), 0);
}

// ---- Trimming ----

struct TrimCase
{
    const char *name;
    int64_t samples;
    int64_t keepingLast;
    int64_t expectedRemoved;
    size_t expectedEnergy;
};

class SystemAudioTrimTest : public ::testing::TestWithParam<TrimCase>
{
};

// appendWindows makes window-sized constant runs, so the energy count after the trim shows which
// windows survived.
TEST_P(SystemAudioTrimTest, trimsSamplesAndEnergy)
{
    const TrimCase &c = GetParam();
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    appendWindows(capture, c.samples);
    EXPECT_EQ(capture.trimSamples(c.keepingLast), c.expectedRemoved);
    EXPECT_EQ(capture.sampleCount(), c.samples - c.expectedRemoved);
    EXPECT_EQ(energyOf(capture).size(), c.expectedEnergy);
}

// An energy value goes only when every sample of its window is gone. In partOfAWindow, removing
// 536 of 1536 leaves the second window whole and the first one partly held, so both values stay.
// In aWholeWindowAndMore, 1304 is one whole window plus 536. In oneOverTheLimit, 480000 / 768 =
// 625, and the window that lost one sample keeps its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemAudioTrimTest,
    ::testing::Values(TrimCase{"oneOverTheLimit", 480001, 480000, 1, 625},
                      TrimCase{"everything", 1536, 0, 1536, 0},
                      TrimCase{"keepingTheCount", 1536, 1536, 0, 2},
                      TrimCase{"keepingMoreThanHeld", 1536, 5000, 0, 2},
                      TrimCase{"partOfAWindow", 1536, 1000, 536, 2},
                      TrimCase{"aWholeWindowAndMore", 2304, 1000, 1304, 2},
                      TrimCase{"windowInProgress", 1000, 0, 1000, 0}),
    [](const ::testing::TestParamInfo<TrimCase> &info) { return std::string(info.param.name); });

TEST(SystemAudioCaptureTest, repeatedSmallTrimsKeepTheEnergyTrackAligned)
{
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    // Ten whole windows, each with its own value from 0.001 to 0.010.
    appendWindows(capture, 768 * 10);
    // 800 trims of one sample: together they remove one whole window and part of the next.
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(capture.trimSamples(capture.sampleCount() - 1), 1);

    const std::vector<float> samples = samplesOf(capture);
    const std::vector<float> energy = energyOf(capture);
    // 800 = 768 + 32: the first window is gone entirely and the second is partly held, so nine
    // values remain.
    ASSERT_EQ(energy.size(), 9u);
    // The first energy value belongs to the window of the first sample still held.
    EXPECT_NEAR(energy[0], samples[0], 1e-6f);
    EXPECT_NEAR(energy.back(), samples.back(), 1e-6f);

    // Samples appended later still line up with their windows.
    appendWindows(capture, 768);
    // 7680 is a multiple of 768, so positions past the end start a fresh window; the 768 new
    // samples complete exactly one more whatever the trims removed.
    EXPECT_EQ(energyOf(capture).size(), 10u);
}

// Whoever reads it or not, the capture holds at most three minutes: past them its oldest quarter
// goes at once, counted with what trims removed, and positions counted from its first sample still
// find the same samples (those let go read as silence).
TEST(SystemAudioCaptureTest, holdsNoMoreThanItsBoundAndCountsWhatItLetGo)
{
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    // The bound is a property of the class; the test reads it rather than fixing a number, so it
    // holds if the bound changes.
    const int64_t bound = SystemAudioCapture::maximumHeldSamples;
    std::vector<float> second(16000);
    int64_t appended = 0;
    // Appends whole seconds until thirty seconds past the bound, checking after every second that
    // the held count never exceeds it.
    for (; appended <= bound + 30 * 16000; appended += int64_t(second.size())) {
        // Second n holds n / 1000, so a copy taken at second 100 must read exactly 0.1f.
        std::fill(second.begin(), second.end(), float(appended / 16000) / 1000.0f);
        capture.processAudioInput({bufferOf(second)}, 16000.0, 1, false);
        ASSERT_LE(capture.sampleCount(), bound) << appended;
    }
    const SystemAudioCapture::SampleSpan span = capture.sampleSpan();
    // Nothing is lost from the bookkeeping: what is held plus what was let go equals everything
    // appended.
    EXPECT_EQ(span.count + span.removed, appended);
    EXPECT_EQ(span.removed, bound / 4 + 16000) << "the oldest quarter, once";
    // Energy values go only with whole windows, so the count is the appended windows minus the
    // windows let go.
    EXPECT_EQ(energyOf(capture).size(), size_t(appended / 768 - span.removed / 768));

    // The second that began at 100 s, and one from the part let go.
    EXPECT_EQ(capture.copySamples(100 * 16000, 100 * 16000 + 2), std::vector<float>(2, 0.1f));
    EXPECT_EQ(capture.copySamples(0, 3), std::vector<float>(3, 0.0f));
    // Keeping the last second removes everything else held; the return is the count removed.
    ASSERT_EQ(capture.trimSamples(16000), span.count - 16000);
    EXPECT_EQ(capture.sampleSpan().removed, appended - 16000);
    // After the trim, the absolute position of the first held sample finds exactly that sample.
    EXPECT_EQ(capture.copySamples(appended - 16000, appended - 15999), std::vector<float>{samplesOf(capture).front()});
}

// The newest samples are let go from a position on, and what comes next follows those before it.
TEST(SystemAudioCaptureTest, dropsItsNewestSamplesFromAPosition)
{
    SystemAudioCapture capture(std::make_shared<FakeAudioSystem>());
    // Ten windows held at absolute positions 0..7679.
    appendWindows(capture, 768 * 10);
    // Keeping the last 6144 removes 1536, so positions 1536..7679 remain.
    ASSERT_EQ(capture.trimSamples(768 * 8), 768 * 2);
    // Positions are absolute: dropping from 4708 removes 7680 - 4708 = 2972 and leaves 4708 - 1536
    // = 3172 samples.
    EXPECT_EQ(capture.dropSamplesFrom(768 * 6 + 100), 768 * 4 - 100);
    EXPECT_EQ(capture.sampleCount(), 768 * 4 + 100);
    // Windows 2 to 5 stay whole; window 6 now holds only 100 samples, so it has no value.
    EXPECT_EQ(energyOf(capture).size(), 4u);
    // A position past the newest sample drops nothing.
    EXPECT_EQ(capture.dropSamplesFrom(768 * 20), 0);
    EXPECT_EQ(capture.dropSamplesFrom(0), 768 * 4 + 100) << "everything from before the first held on";
    // Drops from the newest end do not add to removed; only the earlier trim counts there.
    EXPECT_EQ(capture.sampleSpan().removed, 768 * 2);
}

// ---- Conversion to 16 kHz ----

TEST(SystemAudioCaptureTest, convertsFortyEightKilohertzStereoInBlocksWithoutLosingState)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    // A 48 kHz stereo output, so every block passes through a down-mix and a conversion by three.
    audioSystem->setDefaultOutputDevice(
        AudioSystem::OutputDevice{QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2});
    std::vector<uint32_t> capacities;
    audioSystem->setConverterFactory([&](const PcmFormat &from, const PcmFormat &to) {
        return std::make_unique<RecordingConverter>(from, to, capacities);
    });
    SystemAudioCapture capture(audioSystem);
    ASSERT_FALSE(capture.startCapture().has_value());

    // 300 blocks of 512 frames, each block being 1024 interleaved floats.
    const size_t blocks = 300;
    const std::vector<float> signal = sine(440, 48000, 512 * blocks, 2);
    for (size_t b = 0; b < blocks; ++b) {
        const std::vector<float> block(signal.begin() + long(b * 1024), signal.begin() + long((b + 1) * 1024));
        ASSERT_TRUE(audioSystem->pushBlock(block));
    }
    ASSERT_EQ(capacities.size(), blocks);
    // Each block of 512 frames at 48 kHz would make about 170.7 frames at 16 kHz; the most room
    // ever offered is 171.
    EXPECT_EQ(*std::max_element(capacities.begin(), capacities.end()), 171u);

    // The same signal through one fresh converter in one piece gives the same samples: the
    // converter kept its state from block to block.
    std::vector<float> mono(512 * blocks);
    // Both channels hold the same sine, so the left channel alone is the mono down-mix.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = signal[2 * i];
    const auto reference = SoxrAudioConverter::make(PcmFormat::monoFloat(48000), PcmFormat::monoFloat(16000));
    const auto whole = PcmBuffer::make(PcmFormat::monoFloat(48000), uint32_t(mono.size()));
    std::memcpy(whole->floatChannelData(), mono.data(), mono.size() * sizeof(float));
    whole->setFrameLength(uint32_t(mono.size()));
    // Room for a third of the input plus one frame, enough for the whole conversion in one call.
    const auto converted = PcmBuffer::make(PcmFormat::monoFloat(16000), uint32_t(mono.size() / 3 + 1));
    ASSERT_EQ(reference->convert(*whole, *converted), AudioConverter::Status::haveData);
    const std::vector<float> expected(converted->floatChannelData(),
                                      converted->floatChannelData() + converted->frameLength());

    const std::vector<float> samples = samplesOf(capture);
    // The block-wise capture may hold fewer samples than the one-piece conversion, so only nine
    // tenths are required and only the common part is compared, every 97th sample.
    ASSERT_GT(samples.size(), expected.size() * 9 / 10);
    const size_t common = std::min(samples.size(), expected.size());
    for (size_t i = 0; i < common; i += 97)
        EXPECT_NEAR(samples[i], expected[i], 1e-4f) << "sample " << i;
    EXPECT_EQ(energyOf(capture).size(), samples.size() / 768);
}

TEST(SystemAudioCaptureTest, blocksWithoutAWorkingConverterAreDropped)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    audioSystem->setDefaultOutputDevice(
        AudioSystem::OutputDevice{QStringLiteral("speakers"), QStringLiteral("Speakers"), 44100, 1});
    audioSystem->setConverterFactory(
        [](const PcmFormat &, const PcmFormat &) { return std::make_unique<FailingAudioConverter>(); });
    SystemAudioCapture capture(audioSystem);
    ASSERT_FALSE(capture.startCapture().has_value());
    // The fake accepts the block because a capture runs, but the failing converter yields nothing
    // to keep.
    ASSERT_TRUE(audioSystem->pushBlock(std::vector<float>(441, 0.5f)));
    EXPECT_EQ(capture.ioCallbackCount(), 1);
    EXPECT_EQ(capture.sampleCount(), 0);

    // Without any capture running, there is no converter at all.
    SystemAudioCapture idle(std::make_shared<FakeAudioSystem>());
    const std::vector<float> block(480, 0.5f);
    const AudioBufferList buffers{bufferOf(block)};
    // 48 kHz needs a converter, and none exists before startCapture, so the block is dropped.
    idle.processAudioInput(buffers, 48000, 1, false);
    EXPECT_EQ(idle.sampleCount(), 0);
}

// ---- Start, stop and failures ----

TEST(SystemAudioCaptureTest, stopWithoutStartDoesNothing)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    SystemAudioCapture capture(audioSystem);
    capture.stopCapture();
    EXPECT_FALSE(capture.isCapturing());
    // Stopping something never started must not open a capture on the audio system.
    EXPECT_EQ(audioSystem->openOutputCaptureCount(), 0);
}

TEST(SystemAudioCaptureTest, startCapturesTheDefaultOutputUntilStop)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    SystemAudioCapture capture(audioSystem);
    ASSERT_FALSE(capture.startCapture().has_value());
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(audioSystem->lastCaptureStreamName(), QStringLiteral("Pallwyn System Audio"));
    // With nothing arranged, the fake's default output is the one the capture records from.
    EXPECT_EQ(capture.captureDeviceUID(), QStringLiteral("fake-output"));
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 1);

    ASSERT_TRUE(audioSystem->pushBlock(std::vector<float>(1600, 0.1f)));
    // 1600 pushed samples come out as 1600, so the fake's default output needs no change of rate
    // or channels.
    EXPECT_EQ(capture.sampleCount(), 1600);

    // A second start loses the old samples and captures anew.
    ASSERT_FALSE(capture.startCapture().has_value());
    // The restart also clears the callback counter, and still only one capture runs.
    EXPECT_EQ(capture.sampleCount(), 0);
    EXPECT_EQ(capture.ioCallbackCount(), 0);
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 1);

    ASSERT_TRUE(audioSystem->pushBlock(std::vector<float>(800, 0.1f)));
    capture.stopCapture();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(capture.sampleCount(), 0);
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 0);
    EXPECT_EQ(audioSystem->changeListenerCount(), 0u);
    // After stop the fake has no running capture to hand a block to, so pushBlock reports false.
    EXPECT_FALSE(audioSystem->pushBlock(std::vector<float>(800, 0.1f)));
}

struct StartFailureCase
{
    const char *name;
    // Sets the fake up so that startCapture fails at one particular step.
    std::function<void(FakeAudioSystem &)> arrange;
    SystemAudioError::Kind kind;
    QString text;
};

class SystemAudioStartFailureTest : public ::testing::TestWithParam<StartFailureCase>
{
};

TEST_P(SystemAudioStartFailureTest, reportsTheFailureAndLeavesNothingRunning)
{
    const StartFailureCase &c = GetParam();
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    c.arrange(*audioSystem);
    SystemAudioCapture capture(audioSystem);

    // The error comes back as a value; an empty optional means the start succeeded.
    const std::optional<SystemAudioError> error = capture.startCapture();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), c.kind);
    EXPECT_EQ(error->localizedDescription(), c.text);
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 0);
    EXPECT_EQ(audioSystem->changeListenerCount(), 0u);
    // A failed start leaves no device recorded, whichever step failed.
    EXPECT_EQ(capture.captureDeviceUID(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemAudioStartFailureTest,
    ::testing::Values(
        StartFailureCase{"noOutput", [](FakeAudioSystem &s) { s.setDefaultOutputDevice(std::nullopt); },
                         SystemAudioError::Kind::noOutputDevice, QStringLiteral("No system output device found")},
        StartFailureCase{"zeroRate",
                         [](FakeAudioSystem &s) {
                             s.setDefaultOutputDevice(AudioSystem::OutputDevice{QStringLiteral("x"), {}, 0, 2});
                         },
                         SystemAudioError::Kind::formatReadFailed, QStringLiteral("Failed to read tap audio format")},
        StartFailureCase{"noConverter",
                         [](FakeAudioSystem &s) {
                             // No converter factory is set on the fake, so a 48 kHz output gets no
                             // converter and the failure is reported like a zero rate.
                             s.setDefaultOutputDevice(AudioSystem::OutputDevice{QStringLiteral("x"), {}, 48000, 2});
                         },
                         SystemAudioError::Kind::formatReadFailed, QStringLiteral("Failed to read tap audio format")},
        StartFailureCase{"streamNotMade", [](FakeAudioSystem &s) { s.failOpenOutputCapture(7); },
                         SystemAudioError::Kind::ioProcFailed, QStringLiteral("IO proc creation failed (7)")},
        StartFailureCase{"streamNotStarted", [](FakeAudioSystem &s) { s.failStartOutputCapture(9); },
                         SystemAudioError::Kind::deviceStartFailed, QStringLiteral("Audio device start failed (9)")}),
    [](const ::testing::TestParamInfo<StartFailureCase> &info) { return std::string(info.param.name); });

// ---- Following the default output ----

namespace {
// A manual clock that counts how often it is read, so that a test can tell that the control
// thread has looked at it since it moved.
class CountingClock final : public Clock
{
public:
    time_point now() const override
    {
        // The increment comes first, so any read counted after a snapshot of reads() started after
        // that snapshot.
        ++m_reads; // counted before the reading, so a read counted after a move sees the move
        return m_clock.now();
    }
    // Moves time only when the test says so; the capture's control thread reads it through now().
    void advance(duration by) { m_clock.advance(by); }
    int reads() const { return m_reads.load(); }

private:
    ManualClock m_clock;
    mutable std::atomic<int> m_reads{0};
};
} // namespace

TEST(SystemAudioCaptureTest, aBurstOfOutputChangesGivesOneRebuildOnTheNewOutput)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    CountingClock clock;
    SystemAudioCapture capture(audioSystem, clock, 300ms);
    ASSERT_FALSE(capture.startCapture().has_value());
    ASSERT_TRUE(audioSystem->pushBlock(std::vector<float>(1000, 0.1f)));

    audioSystem->setDefaultOutputDevice(
        AudioSystem::OutputDevice{QStringLiteral("headphones"), QStringLiteral("Headphones"), 16000, 2});
    // Three changes 200 ms apart against a 300 ms delay: none of them comes 300 ms after the one
    // before.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            clock.advance(200ms); // each change comes before the last one's delay is over
        audioSystem->sendChange(AudioSystem::Change::defaultOutput);
    }
    // A change of the inputs must neither rebuild nor push the delay back.
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    // 299 ms after the last change, one millisecond short of the delay.
    clock.advance(299ms);
    // Two looks since the move: a rebuild found due at the first would have run instead of a second.
    const int readsBefore = clock.reads();
    ASSERT_TRUE(processEventsUntil([&] {
        return clock.reads() >= readsBefore + 2 || audioSystem->openOutputCaptureCount() != 1;
    }));
    EXPECT_EQ(audioSystem->openOutputCaptureCount(), 1) << "rebuilt before the delay after the last change";

    // The delay after the last change is now over exactly, so the one pending rebuild runs.
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return !capture.hasPendingRebuild(); }));
    EXPECT_EQ(audioSystem->openOutputCaptureCount(), 2) << "one rebuild, and nothing left to run";
    EXPECT_EQ(capture.captureDeviceUID(), QStringLiteral("headphones"));
    EXPECT_TRUE(capture.isCapturing());
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 1);

    // Samples, energy window and counters survive the rebuild; the new output is stereo.
    EXPECT_EQ(capture.sampleCount(), 1000);
    ASSERT_TRUE(audioSystem->pushBlock(std::vector<float>{0.2f, 0.4f, 0.2f, 0.4f}));
    // The frame pairs {0.2, 0.4} average to 0.3, so two stereo frames add two samples.
    EXPECT_EQ(capture.sampleCount(), 1002);
    // The callback counter was not reset by the rebuild: one block before it and one after.
    EXPECT_EQ(capture.ioCallbackCount(), 2);
}

// The fake delivers changes on the caller's thread, so whatever a change schedules is scheduled
// when sendChange returns.
TEST(SystemAudioCaptureTest, changesAfterStopOrOfOtherKindsRebuildNothing)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    ManualClock clock;
    SystemAudioCapture capture(audioSystem, clock, 10ms);
    ASSERT_FALSE(capture.startCapture().has_value());
    audioSystem->sendChange(AudioSystem::Change::defaultInput);
    audioSystem->sendChange(AudioSystem::Change::inputDevices);
    // Only a change of the default output schedules a rebuild.
    EXPECT_FALSE(capture.hasPendingRebuild()) << "the inputs are not the output";
    capture.stopCapture();
    audioSystem->sendChange(AudioSystem::Change::defaultOutput);
    EXPECT_FALSE(capture.hasPendingRebuild()) << "stopped";
    // No rebuild ever opened a second capture.
    EXPECT_EQ(audioSystem->openOutputCaptureCount(), 1);
    EXPECT_FALSE(capture.isCapturing());
}

TEST(SystemAudioCaptureTest, stopCancelsAScheduledRebuild)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    ManualClock clock;
    SystemAudioCapture capture(audioSystem, clock, 200ms);
    ASSERT_FALSE(capture.startCapture().has_value());
    audioSystem->sendChange(AudioSystem::Change::defaultOutput);
    ASSERT_TRUE(capture.hasPendingRebuild());
    capture.stopCapture();
    EXPECT_FALSE(capture.hasPendingRebuild()) << "nothing left to run, however long the delay";
    EXPECT_EQ(audioSystem->openOutputCaptureCount(), 1);
}

TEST(SystemAudioCaptureTest, aFailedRebuildStopsCapturing)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    SystemAudioCapture capture(audioSystem, Clock::steady(), 10ms);
    ASSERT_FALSE(capture.startCapture().has_value());
    ASSERT_TRUE(audioSystem->pushBlock(std::vector<float>(1000, 0.1f)));

    // The rebuild finds no output, so it fails and ends the capture instead of keeping the old
    // stream.
    audioSystem->setDefaultOutputDevice(std::nullopt);
    audioSystem->sendChange(AudioSystem::Change::defaultOutput);
    ASSERT_TRUE(processEventsUntil([&] { return !capture.isCapturing(); }));
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 0);
    EXPECT_EQ(audioSystem->changeListenerCount(), 0u);
    // A failed rebuild clears the samples like stopCapture does.
    EXPECT_EQ(capture.sampleCount(), 0);

    // A later start works again once there is an output.
    audioSystem->setDefaultOutputDevice(
        AudioSystem::OutputDevice{QStringLiteral("back"), QStringLiteral("Back"), 16000, 1});
    // The failure leaves nothing behind that would stop a later start.
    EXPECT_FALSE(capture.startCapture().has_value());
    EXPECT_TRUE(capture.isCapturing());
}

TEST(SystemAudioCaptureTest, destroyingACapturingInstanceStopsIt)
{
    auto audioSystem = std::make_shared<FakeAudioSystem>();
    {
        SystemAudioCapture capture(audioSystem, Clock::steady(), 10ms);
        ASSERT_FALSE(capture.startCapture().has_value());
        // The capture is destroyed with a rebuild still scheduled.
        audioSystem->sendChange(AudioSystem::Change::defaultOutput);
    }
    // The destructor stops the stream and removes the change listener even with a rebuild pending.
    EXPECT_EQ(audioSystem->runningOutputCaptureCount(), 0);
    EXPECT_EQ(audioSystem->changeListenerCount(), 0u);
}
