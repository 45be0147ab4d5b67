#pragma once

#include "Models/Audio/PcmBuffer.h"

#include <functional>
#include <memory>

// A sample-rate and sample-kind converter between two PCM formats. It keeps its filter state
// between blocks, so consecutive blocks of one stream convert without seams.
class AudioConverter
{
public:
    enum class Status { haveData, inputRanDry, error };

    virtual ~AudioConverter() = default;

    // Converts all of input (in the converter's input format) into output (in its output format),
    // as many frames as the converter produces now; sets output's frame length. Throws Error when
    // the converter reports an error of its own; answers Status::error for a failure without one.
    virtual Status convert(const PcmBuffer &input, PcmBuffer &output) = 0;
};

// Makes a converter from one format to another, or null when it cannot be made; on the thread
// that sets up the conversion.
using AudioConverterFactory =
    std::function<std::unique_ptr<AudioConverter>(const PcmFormat &from, const PcmFormat &to)>;
