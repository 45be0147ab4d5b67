#include "Services/SystemSpeech/MicSampleDecoding.h"

#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Per-sample value of each kind. 16-bit divides by 32767 (so -32768 lands slightly below -1).
inline float sampleValue(float v) { return v; }
inline float sampleValue(int16_t v) { return float(v) / 32767.0f; }
inline float sampleValue(int32_t v) { return float(v) * (1.0f / 2147483648.0f); }

template <typename T>
inline T readSample(const unsigned char *bytes, size_t index)
{
    T value;
    std::memcpy(&value, bytes + index * sizeof(T), sizeof(T)); // buffers need not be aligned
    return value;
}

template <typename T>
std::vector<float> decodeInterleaved(const void *data, size_t frameCount, uint32_t channelCount)
{
    if (!data || channelCount == 0)
        return {};
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::vector<float> mono(frameCount);
    for (size_t frame = 0; frame < frameCount; ++frame) {
        float sum = 0;
        for (uint32_t channel = 0; channel < channelCount; ++channel)
            sum += sampleValue(readSample<T>(bytes, frame * channelCount + channel));
        mono[frame] = sum / float(channelCount);
    }
    return mono;
}

template <typename T>
std::vector<float> decodeNonInterleaved(const AudioBufferList &buffers, size_t frameCount,
                                        uint32_t channelCount)
{
    const size_t considered = std::min<size_t>(buffers.size(), channelCount);
    std::vector<const unsigned char *> channels;
    for (size_t i = 0; i < considered; ++i) {
        const AudioBuffer &buffer = buffers[i];
        if (buffer.data && size_t(buffer.byteSize) >= frameCount * sizeof(T))
            channels.push_back(static_cast<const unsigned char *>(buffer.data));
    }
    if (channels.empty())
        return {};
    const float scale = channels.size() > 1 ? 1.0f / float(channels.size()) : 1.0f;
    std::vector<float> mono(frameCount);
    for (size_t frame = 0; frame < frameCount; ++frame) {
        float sum = 0;
        for (const unsigned char *channel : channels)
            sum += sampleValue(readSample<T>(channel, frame));
        mono[frame] = channels.size() > 1 ? sum * scale : sum;
    }
    return mono;
}

} // namespace

std::optional<MicSampleDecoding::SampleKind>
MicSampleDecoding::sampleKind(const AudioStreamDescription &description)
{
    const uint32_t bits = description.bitsPerChannel;
    const uint32_t flags = description.formatFlags;
    if (bits == 32 && (flags & AudioStreamDescription::isFloat))
        return SampleKind::float32;
    if (flags & AudioStreamDescription::isSignedInteger) {
        if (bits == 32)
            return SampleKind::int32;
        if (bits == 16)
            return SampleKind::int16;
    }
    return std::nullopt;
}

void MicSampleDecoding::requireDecodable(const AudioStreamDescription &description)
{
    if (!sampleKind(description))
        throw AppleSpeechMicTranscriberError::unsupportedFormat(description.bitsPerChannel,
                                                                      description.formatFlags);
}

std::vector<float> MicSampleDecoding::decodeMonoSamples(const AudioBufferList &buffers,
                                                        const AudioStreamDescription &description)
{
    if (buffers.empty())
        return {};
    const uint32_t channelCount = description.channelsPerFrame ? description.channelsPerFrame : 1;
    const uint32_t bytesPerSample = description.bitsPerChannel >= 16 ? description.bitsPerChannel / 8 : 1;
    const bool nonInterleaved = description.isNonInterleavedLayout();
    const uint32_t frameSize = nonInterleaved
                                   ? std::max(description.bytesPerFrame, bytesPerSample)
                                   : std::max(description.bytesPerFrame, channelCount * bytesPerSample);
    const size_t frameCount = buffers.front().byteSize / frameSize;
    if (frameCount == 0)
        return {};

    const std::optional<SampleKind> kind = sampleKind(description);
    if (!kind)
        requireDecodable(description);

    if (nonInterleaved) {
        switch (*kind) {
        case SampleKind::float32: return decodeNonInterleavedFloatSamples(buffers, frameCount, channelCount);
        case SampleKind::int16: return decodeNonInterleavedInt16Samples(buffers, frameCount, channelCount);
        case SampleKind::int32: return decodeNonInterleavedInt32Samples(buffers, frameCount, channelCount);
        }
    }
    const void *data = buffers.front().data;
    switch (*kind) {
    case SampleKind::float32: return decodeInterleavedFloatSamples(data, frameCount, channelCount);
    case SampleKind::int16: return decodeInterleavedInt16Samples(data, frameCount, channelCount);
    case SampleKind::int32: return decodeInterleavedInt32Samples(data, frameCount, channelCount);
    }
    return {};
}

std::vector<float> MicSampleDecoding::decodeInterleavedFloatSamples(const void *data, size_t frameCount,
                                                                    uint32_t channelCount)
{
    return decodeInterleaved<float>(data, frameCount, channelCount);
}

std::vector<float> MicSampleDecoding::decodeInterleavedInt16Samples(const void *data, size_t frameCount,
                                                                    uint32_t channelCount)
{
    return decodeInterleaved<int16_t>(data, frameCount, channelCount);
}

std::vector<float> MicSampleDecoding::decodeInterleavedInt32Samples(const void *data, size_t frameCount,
                                                                    uint32_t channelCount)
{
    return decodeInterleaved<int32_t>(data, frameCount, channelCount);
}

std::vector<float> MicSampleDecoding::decodeNonInterleavedFloatSamples(const AudioBufferList &buffers,
                                                                       size_t frameCount,
                                                                       uint32_t channelCount)
{
    return decodeNonInterleaved<float>(buffers, frameCount, channelCount);
}

std::vector<float> MicSampleDecoding::decodeNonInterleavedInt16Samples(const AudioBufferList &buffers,
                                                                       size_t frameCount,
                                                                       uint32_t channelCount)
{
    return decodeNonInterleaved<int16_t>(buffers, frameCount, channelCount);
}

std::vector<float> MicSampleDecoding::decodeNonInterleavedInt32Samples(const AudioBufferList &buffers,
                                                                       size_t frameCount,
                                                                       uint32_t channelCount)
{
    return decodeNonInterleaved<int32_t>(buffers, frameCount, channelCount);
}
