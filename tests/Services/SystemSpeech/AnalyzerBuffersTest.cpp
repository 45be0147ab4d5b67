/*
 * Tests for the PCM buffer helpers that feed the speech analyzer: comparing formats, wrapping
 * float samples in a buffer, converting one buffer through an audio converter into a sized output
 * buffer, and keeping a bounded list of recent buffers. The converter under test is the soxr-based
 * one, made from a source and a target format. It is reused across calls, so its filter state
 * carries from one cycle to the next. Failures are checked by their numeric code and text through
 * expectThrowsError.
 */
#include "Platform/Soxr/SoxrAudioConverter.h"
#include "Services/SystemSpeech/AnalyzerBuffers.h"
#include "support/ExpectTranscriberError.h"
#include "support/FailingAudioConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Produces samples of a 0.5-amplitude sine. The offset continues the phase from an earlier block,
// so calls with offsets 0, count, 2 × count and so on join into one unbroken tone.
std::vector<float> sine(double frequency, double rate, size_t count, size_t offset = 0)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i + offset) / rate));
    return samples;
}

} // namespace

TEST(AnalyzerBuffers, FormatsEqualComparesRateChannelsKindAndLayout)
{
    const PcmFormat base = PcmFormat::monoFloat(16000);
    PcmFormat otherRate = base;
    otherRate.sampleRate = 48000;
    PcmFormat twoChannels = base;
    twoChannels.channelCount = 2;
    PcmFormat int16 = base;
    int16.commonFormat = PcmCommonFormat::int16;
    PcmFormat interleaved = base;
    interleaved.interleaved = true;
    PcmFormat notANumber = base;
    // NaN compares unequal to everything, itself included, so a format with a NaN rate never
    // matches any format.
    notANumber.sampleRate = std::nan("");

    // captureFormat() is the same format as mono float at 16 kHz.
    EXPECT_TRUE(formatsEqual(base, captureFormat()));
    for (const PcmFormat &other : {otherRate, twoChannels, int16, interleaved, notANumber})
        EXPECT_FALSE(formatsEqual(base, other));
    EXPECT_FALSE(formatsEqual(notANumber, notANumber));
}

TEST(AnalyzerBuffers, MakePCMBufferHoldsTheSamplesOrRaisesItsErrors)
{
    const std::vector<float> samples{0.1f, -0.2f, 0.3f};
    const PcmBufferPtr buffer = AnalyzerBuffers::makePCMBuffer(samples, PcmFormat::monoFloat(48000));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 3u);
    EXPECT_EQ(std::vector<float>(buffer->floatChannelData(), buffer->floatChannelData() + 3), samples);

    // A zero sample rate makes the allocation fail with code 9. An int16 format allocates but has
    // no float channel data, which gives code 10.
    expectThrowsError([&] { AnalyzerBuffers::makePCMBuffer(samples, PcmFormat::monoFloat(0)); }, 9,
                "Failed to allocate microphone PCM buffer.");
    PcmFormat int16 = PcmFormat::monoFloat(16000);
    int16.commonFormat = PcmCommonFormat::int16;
    expectThrowsError([&] { AnalyzerBuffers::makePCMBuffer(samples, int16); }, 10,
                "Microphone PCM buffer has no channel data.");
}

// A 48 kHz cycle of 480 frames is converted into a buffer with room for 160 + 32 frames.
TEST(AnalyzerBuffers, ConvertSizesOutputAndResamples)
{
    const PcmFormat source = PcmFormat::monoFloat(48000);
    auto resampler = SoxrAudioConverter::make(source, captureFormat());
    ASSERT_TRUE(resampler);
    const PcmBufferPtr cycle = AnalyzerBuffers::makePCMBuffer(sine(440, 48000, 480), source);
    const PcmBufferPtr converted = AnalyzerBuffers::convert(*cycle, *resampler, captureFormat());
    // The capacity is the resampled length, 480 × 16000 / 48000 = 160 frames, plus 32 spare. The
    // converter may hold frames back, so the test bounds the length only from above.
    EXPECT_EQ(converted->frameCapacity(), 192u);
    EXPECT_TRUE(formatsEqual(converted->format(), captureFormat()));
    EXPECT_LE(converted->frameLength(), 192u);

    FailingAudioConverter failing;
    expectThrowsError([&] { AnalyzerBuffers::convert(*cycle, failing, captureFormat()); }, 12,
                "Apple Speech audio conversion failed.");
    // The zero-rate target fails with code 11 even though the converter fails too, so the output
    // buffer is allocated before any conversion is tried.
    expectThrowsError([&] { AnalyzerBuffers::convert(*cycle, failing, PcmFormat::monoFloat(0)); }, 11,
                "Failed to allocate converted audio buffer.");
}

// The resampler keeps its state between blocks: a tone cut into 10 ms cycles comes out as the
// same tone at 16 kHz, with no seams where the cycles meet.
TEST(AnalyzerBuffers, ResamplerKeepsStateBetweenCycles)
{
    const PcmFormat source = PcmFormat::monoFloat(48000);
    auto resampler = SoxrAudioConverter::make(source, captureFormat());
    ASSERT_TRUE(resampler);
    std::vector<float> out;
    for (size_t cycle = 0; cycle < 100; ++cycle) {
        const PcmBufferPtr in =
            AnalyzerBuffers::makePCMBuffer(sine(440, 48000, 480, cycle * 480), source);
        const PcmBufferPtr converted = AnalyzerBuffers::convert(*in, *resampler, captureFormat());
        out.insert(out.end(), converted->floatChannelData(),
                   converted->floatChannelData() + converted->frameLength());
    }
    // One second of input: nearly 16000 frames out (the filter holds back a little).
    EXPECT_GT(out.size(), 15000u);
    EXPECT_LE(out.size(), 16000u);
    // Past the filter's start-up, consecutive samples never jump more than a 440 Hz tone can.
    const float maxStep = float(0.5 * 2 * std::numbers::pi * 440 / 16000) * 1.05f;
    for (size_t i = 1000; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i] - out[i - 1]), maxStep) << "at " << i;
}

TEST(AnalyzerBuffers, ConverterCanChangeSampleKindAtTheSameRate)
{
    PcmFormat int16 = captureFormat();
    int16.commonFormat = PcmCommonFormat::int16;
    auto converter = SoxrAudioConverter::make(captureFormat(), int16);
    ASSERT_TRUE(converter);
    const PcmBufferPtr in = AnalyzerBuffers::makePCMBuffer(std::vector<float>(1600, 0.5f), captureFormat());
    size_t produced = 0;
    int16_t last = 0;
    // The converter may return nothing on a given call, so it is called several times and only the
    // last sample actually produced is kept.
    for (int i = 0; i < 5; ++i) {
        const PcmBufferPtr out = AnalyzerBuffers::convert(*in, *converter, int16);
        produced += out->frameLength();
        if (out->frameLength())
            last = reinterpret_cast<const int16_t *>(out->data())[out->frameLength() - 1];
    }
    EXPECT_GT(produced, 0u);
    // A float 0.5 becomes 0.5 × 32768 = 16384 in int16, give or take rounding.
    EXPECT_NEAR(last, 16384, 2);
}

TEST(AnalyzerBuffers, ConverterRefusesFormatsItCannotJoin)
{
    PcmFormat stereo = captureFormat();
    stereo.channelCount = 2;
    // Changing the channel count, or starting from a zero input rate, yields no converter.
    EXPECT_FALSE(SoxrAudioConverter::make(captureFormat(), stereo));
    EXPECT_FALSE(SoxrAudioConverter::make(PcmFormat::monoFloat(0), captureFormat()));
}

// After the 97th buffer the list holds the newest 96, oldest first.
TEST(AnalyzerBuffers, RetentionKeepsNewest96)
{
    std::deque<PcmBufferPtr> retained;
    std::vector<PcmBufferPtr> pushed;
    for (int i = 0; i < 97; ++i) {
        pushed.push_back(AnalyzerBuffers::makePCMBuffer({float(i)}, captureFormat()));
        AnalyzerBuffers::retainAnalyzerBuffer(retained, pushed.back());
    }
    ASSERT_EQ(retained.size(), 96u);
    EXPECT_EQ(retained.front(), pushed[1]);
    EXPECT_EQ(retained.back(), pushed[96]);
    // A use count of one means the list let go of the dropped oldest buffer, so only the test's
    // own reference is left.
    EXPECT_EQ(pushed[0].use_count(), 1);
}
