#include "Services/SystemSpeech/AnalyzerBuffers.h"

#include "Services/SystemSpeech/AppleSpeechMicTranscriberError.h"

#include <algorithm>
#include <cmath>

using E = AppleSpeechMicTranscriberError;

PcmBufferPtr AnalyzerBuffers::makePCMBuffer(const std::vector<float> &samples, const PcmFormat &format)
{
    PcmBufferPtr buffer = PcmBuffer::make(format, uint32_t(samples.size()));
    if (!buffer)
        throw E::make(E::pcmBufferAllocationFailed);
    float *channel = buffer->floatChannelData();
    if (!channel)
        throw E::make(E::pcmBufferNoChannelData);
    std::copy(samples.begin(), samples.end(), channel);
    buffer->setFrameLength(uint32_t(samples.size()));
    return buffer;
}

uint32_t AnalyzerBuffers::convertedCapacity(const PcmBuffer &input, const PcmFormat &format)
{
    const double ratio = format.sampleRate / input.format().sampleRate;
    return uint32_t(std::ceil(double(input.frameLength()) * ratio)) + 32;
}

PcmBufferPtr AnalyzerBuffers::convert(const PcmBuffer &input, AudioConverter &converter,
                                             const PcmFormat &format)
{
    PcmBufferPtr output = PcmBuffer::make(format, convertedCapacity(input, format));
    if (!output)
        throw E::make(E::convertedBufferAllocationFailed);
    if (converter.convert(input, *output) == AudioConverter::Status::error)
        throw E::make(E::conversionFailed);
    return output;
}

void AnalyzerBuffers::retainAnalyzerBuffer(std::deque<PcmBufferPtr> &retained, PcmBufferPtr buffer)
{
    retained.push_back(std::move(buffer));
    while (retained.size() > retainedBufferLimit)
        retained.pop_front();
}
