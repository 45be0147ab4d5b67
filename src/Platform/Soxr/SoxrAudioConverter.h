#pragma once

#include "Platform/AudioConverter.h"

struct soxr;

// AudioConverter on libsoxr: one resampler per stream whose state is kept between blocks.
// Takes float32, int16 and int32 samples of any rate; both formats need the same channel count.
class SoxrAudioConverter : public AudioConverter
{
public:
    ~SoxrAudioConverter() override;

    // Null when the formats are not valid, differ in channel count, or soxr cannot be set up.
    static std::unique_ptr<AudioConverter> make(const PcmFormat &from, const PcmFormat &to);

    // A factory for the transcriber and the tests.
    static AudioConverterFactory factory();

    Status convert(const PcmBuffer &input, PcmBuffer &output) override;

private:
    SoxrAudioConverter(soxr *resampler, const PcmFormat &from, const PcmFormat &to);

    soxr *m_resampler = nullptr;
    PcmFormat m_from;
    PcmFormat m_to;
};
