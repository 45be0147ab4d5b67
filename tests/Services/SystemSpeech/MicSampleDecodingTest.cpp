#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"
#include "Services/SystemSpeech/MicSampleDecoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Flags = AudioStreamDescription::Flags;

AudioStreamDescription description(uint32_t bits, uint32_t flags, uint32_t channels, uint32_t bytesPerFrame)
{
    AudioStreamDescription d;
    d.sampleRate = 48000;
    d.formatFlags = flags;
    d.bitsPerChannel = bits;
    d.channelsPerFrame = channels;
    d.bytesPerFrame = bytesPerFrame;
    return d;
}

template <typename T>
AudioBuffer bufferOf(const std::vector<T> &samples)
{
    return AudioBuffer{samples.data(), uint32_t(samples.size() * sizeof(T))};
}

const uint32_t intPacked = Flags::isSignedInteger | Flags::isPacked;
const uint32_t floatPacked = Flags::isFloat | Flags::isPacked;

struct DecodeCase
{
    const char *name;
    AudioBufferList buffers;
    AudioStreamDescription description;
    std::vector<float> expected;
};

} // namespace

// The conversions of single values, one decoder at a time, interleaved.
TEST(MicSampleDecoding, InterleavedValuesFollowEachKindsScale)
{
    const std::vector<int16_t> stereo16{1000, -1000, 32767, 32767};
    const std::vector<int16_t> mono16{32767, -32768, 0};
    const std::vector<int32_t> mono32{INT32_MIN, 1073741824};
    const std::vector<float> stereoFloat{0.5f, -0.25f, 1.0f, 1.0f};

    const std::vector<DecodeCase> cases{
        {"two-channel int16 (1000, -1000) cancels out", {bufferOf(stereo16)},
         description(16, intPacked, 2, 4), {0.0f, 1.0f}},
        {"mono int16 divides by 32767", {bufferOf(mono16)}, description(16, intPacked, 1, 2),
         {1.0f, -32768.0f / 32767.0f, 0.0f}},
        {"int32 minimum is exactly -1", {bufferOf(mono32)}, description(32, intPacked, 1, 4), {-1.0f, 0.5f}},
        {"two-channel float averages", {bufferOf(stereoFloat)}, description(32, floatPacked, 2, 8),
         {0.125f, 1.0f}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MicSampleDecoding::decodeMonoSamples(c.buffers, c.description), c.expected);
    }
    EXPECT_LT(-32768.0f / 32767.0f, -1.0f);
}

// One buffer per channel: the mean over the channels that hold data, unscaled when only one does.
TEST(MicSampleDecoding, NonInterleavedAveragesOnlyChannelsWithData)
{
    const std::vector<float> left{0.5f, -0.5f, 0.25f};
    const std::vector<float> right{0.25f, 0.5f, 0.25f};
    const std::vector<float> shortRight{0.25f};
    const std::vector<int16_t> left16{32767, 0};
    const std::vector<int16_t> right16{-32767, 16384};
    const std::vector<int32_t> left32{INT32_MIN, 0};
    const uint32_t floatSplit = floatPacked | Flags::isNonInterleaved;
    const uint32_t intSplit = intPacked | Flags::isNonInterleaved;

    const std::vector<DecodeCase> cases{
        {"two float channels", {bufferOf(left), bufferOf(right)}, description(32, floatSplit, 2, 4),
         {0.375f, 0.0f, 0.25f}},
        {"second buffer without data gives the first unscaled", {bufferOf(left), AudioBuffer{nullptr, 12}},
         description(32, floatSplit, 2, 4), left},
        {"a buffer shorter than the frame count is skipped", {bufferOf(left), bufferOf(shortRight)},
         description(32, floatSplit, 2, 4), left},
        {"more buffers than channels: only the first channel counts", {bufferOf(left), bufferOf(right)},
         description(32, floatSplit, 1, 4), left},
        {"two int16 channels", {bufferOf(left16), bufferOf(right16)}, description(16, intSplit, 2, 2),
         {0.0f, (16384.0f / 32767.0f) * 0.5f}},
        {"one int32 channel", {bufferOf(left32)}, description(32, intSplit, 1, 4), {-1.0f, 0.0f}},
        {"no buffer has data", {AudioBuffer{nullptr, 12}, AudioBuffer{nullptr, 12}},
         description(32, floatSplit, 2, 4), {}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MicSampleDecoding::decodeMonoSamples(c.buffers, c.description), c.expected);
    }
}

// Buffer lists that hold nothing decodable give no samples rather than an error.
TEST(MicSampleDecoding, EmptyAndShortInputsGiveNoSamples)
{
    const std::vector<int16_t> oneSample{123};
    struct Case {
        const char *name;
        AudioBufferList buffers;
        AudioStreamDescription description;
    };
    const std::vector<Case> cases{
        {"empty list", {}, description(16, intPacked, 1, 2)},
        {"first buffer smaller than a frame", {bufferOf(oneSample)}, description(16, intPacked, 2, 4)},
        {"interleaved buffer without data", {AudioBuffer{nullptr, 64}}, description(16, intPacked, 1, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(MicSampleDecoding::decodeMonoSamples(c.buffers, c.description).empty());
    }
}

// A channel count of 0 reads as one channel; a larger bytes-per-frame sets the frame count.
TEST(MicSampleDecoding, FrameSizeComesFromDescription)
{
    const std::vector<int16_t> samples{32767, 0, 32767, 0};
    EXPECT_EQ(MicSampleDecoding::decodeMonoSamples({bufferOf(samples)}, description(16, intPacked, 0, 0)).size(),
              4u);
    EXPECT_EQ(MicSampleDecoding::decodeMonoSamples({bufferOf(samples)}, description(16, intPacked, 1, 4)).size(),
              2u);
}

// Kinds no decoder takes raise error 8 with the bits and the whole flags word.
TEST(MicSampleDecoding, UnsupportedKindsRaiseErrorEight)
{
    const std::vector<uint8_t> bytes(48, 0);
    struct Case {
        uint32_t bits;
        uint32_t flags;
        uint32_t bytesPerFrame;
        const char *text;
    };
    const std::vector<Case> cases{
        {24, intPacked, 3, "Unsupported microphone stream format (24-bit, flags 12)."},
        {64, floatPacked, 8, "Unsupported microphone stream format (64-bit, flags 9)."},
        {8, Flags::isPacked, 1, "Unsupported microphone stream format (8-bit, flags 8)."},
        {16, Flags::isPacked, 2, "Unsupported microphone stream format (16-bit, flags 8)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const AudioStreamDescription d = description(c.bits, c.flags, 1, c.bytesPerFrame);
        EXPECT_FALSE(MicSampleDecoding::sampleKind(d).has_value());
        try {
            MicSampleDecoding::decodeMonoSamples({AudioBuffer{bytes.data(), uint32_t(bytes.size())}}, d);
            ADD_FAILURE() << "no error";
        } catch (const Error &error) {
            EXPECT_EQ(error.domain(), "AppleSpeechMicTranscriber");
            EXPECT_EQ(error.code(), 8);
            EXPECT_EQ(error.localizedDescription(), c.text);
        }
    }
}
