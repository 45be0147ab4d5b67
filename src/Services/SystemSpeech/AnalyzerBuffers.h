#pragma once

#include "Models/Audio/PcmBuffer.h"
#include "Platform/AudioConverter.h"

#include <deque>
#include <vector>

// The buffer steps of the system speech microphone path: samples into a PCM buffer, one converter
// pass into another format, and the bounded list of buffers handed to the analyzer.
class AnalyzerBuffers
{
public:
    // How many of the newest analyzer buffers stay referenced.
    static constexpr size_t retainedBufferLimit = 96;

    // A buffer in format holding samples in its first channel. Throws error 9 when it cannot be
    // allocated, error 10 when the format has no float channel data.
    static PcmBufferPtr makePCMBuffer(const std::vector<float> &samples, const PcmFormat &format);

    // The frame capacity convert() gives its output: room for the input at the new rate plus 32.
    static uint32_t convertedCapacity(const PcmBuffer &input, const PcmFormat &format);

    // input run once through converter into format. Throws the converter's own error unchanged,
    // error 11 when the output cannot be allocated, error 12 for a failure without an error.
    static PcmBufferPtr convert(const PcmBuffer &input, AudioConverter &converter, const PcmFormat &format);

    // Appends buffer and drops the oldest so that at most retainedBufferLimit remain.
    static void retainAnalyzerBuffer(std::deque<PcmBufferPtr> &retained, PcmBufferPtr buffer);
};
