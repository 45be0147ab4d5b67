#pragma once

#include "Platform/SampleRateConverter.h"

#include <vector>

typedef struct soxr *soxr_t;

// libsoxr at its high quality, one channel, state kept from block to block.
class SoxrSampleRateConverter : public SampleRateConverter
{
public:
    // Throws Error (domain "soxr") when libsoxr refuses the rates.
    SoxrSampleRateConverter(double inputRate, double outputRate);
    ~SoxrSampleRateConverter() override;

    bool convert(const float *in, size_t inFrames, float *out, size_t outCapacity, size_t &outFrames,
                 QString &error) override;

private:
    soxr_t m_soxr = nullptr;
    std::vector<float> m_pendingInput; // input that found no room in an earlier output buffer
};
