#pragma once

#include "Models/Audio/AudioBufferList.h"
#include "Models/Audio/AudioStreamDescription.h"

#include <optional>
#include <vector>

// Turns the raw buffers of one microphone capture cycle into one mono 32-bit float channel.
class MicSampleDecoding
{
public:
    enum class SampleKind { float32, int16, int32 };

    // The kind of samples a description holds, or none when no decoder takes it.
    static std::optional<SampleKind> sampleKind(const AudioStreamDescription &description);

    // Throws error 8 when the description's samples are of a kind no decoder takes.
    static void requireDecodable(const AudioStreamDescription &description);

    // One mono sample per frame; throws error 8 for an unsupported sample kind.
    static std::vector<float> decodeMonoSamples(const AudioBufferList &buffers,
                                                const AudioStreamDescription &description);

    // Interleaved: frame i holds channelCount samples from position i * channelCount; data holds
    // at least frameCount frames.
    static std::vector<float> decodeInterleavedFloatSamples(const void *data, size_t frameCount,
                                                            uint32_t channelCount);
    static std::vector<float> decodeInterleavedInt16Samples(const void *data, size_t frameCount,
                                                            uint32_t channelCount);
    static std::vector<float> decodeInterleavedInt32Samples(const void *data, size_t frameCount,
                                                            uint32_t channelCount);

    // Non-interleaved: one buffer per channel; a buffer without data, or too short to hold
    // frameCount samples, is skipped and does not count in the mean.
    static std::vector<float> decodeNonInterleavedFloatSamples(const AudioBufferList &buffers,
                                                               size_t frameCount, uint32_t channelCount);
    static std::vector<float> decodeNonInterleavedInt16Samples(const AudioBufferList &buffers,
                                                               size_t frameCount, uint32_t channelCount);
    static std::vector<float> decodeNonInterleavedInt32Samples(const AudioBufferList &buffers,
                                                               size_t frameCount, uint32_t channelCount);
};
