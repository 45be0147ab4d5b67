#pragma once

#include "Models/Audio/SpeechSampleRate.h"

#include <cmath>
#include <cstdint>

// The sample kinds a PCM format can hold.
enum class PcmCommonFormat { float32, float64, int16, int32 };

// A linear PCM audio format of our own: rate, channels, sample kind and layout.
struct PcmFormat
{
    double sampleRate = 0;
    uint32_t channelCount = 0;
    PcmCommonFormat commonFormat = PcmCommonFormat::float32;
    bool interleaved = false;

    static PcmFormat monoFloat(double sampleRate)
    {
        return PcmFormat{sampleRate, 1, PcmCommonFormat::float32, false};
    }

    // A format that buffers can be made in: a finite positive rate and at least one channel.
    bool isValid() const { return std::isfinite(sampleRate) && sampleRate > 0 && channelCount > 0; }

    uint32_t bytesPerSample() const
    {
        switch (commonFormat) {
        case PcmCommonFormat::int16: return 2;
        case PcmCommonFormat::float32:
        case PcmCommonFormat::int32: return 4;
        case PcmCommonFormat::float64: return 8;
        }
        return 4;
    }
};

// Same rate (never equal when either is not a number), channel count, sample kind and layout.
inline bool formatsEqual(const PcmFormat &a, const PcmFormat &b)
{
    if (std::isnan(a.sampleRate) || std::isnan(b.sampleRate))
        return false;
    return a.sampleRate == b.sampleRate && a.channelCount == b.channelCount &&
           a.commonFormat == b.commonFormat && a.interleaved == b.interleaved;
}

// The microphone path's working format: 32-bit float, 16 kHz, one channel, non-interleaved.
inline const PcmFormat &captureFormat()
{
    static const PcmFormat format = PcmFormat::monoFloat(speechSampleRate);
    return format;
}
