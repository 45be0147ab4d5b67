#include "Platform/Soxr/SoxrAudioConverter.h"

#include "Extensions/Error.h"

#include <soxr.h>

#include <optional>
#include <vector>

namespace {

// soxr reads interleaved or split channels of one of these kinds; float64 is not offered here.
std::optional<soxr_datatype_t> soxrType(const PcmFormat &format)
{
    const bool split = !format.interleaved && format.channelCount > 1;
    switch (format.commonFormat) {
    case PcmCommonFormat::float32: return split ? SOXR_FLOAT32_S : SOXR_FLOAT32_I;
    case PcmCommonFormat::float64: return split ? SOXR_FLOAT64_S : SOXR_FLOAT64_I;
    case PcmCommonFormat::int16: return split ? SOXR_INT16_S : SOXR_INT16_I;
    case PcmCommonFormat::int32: return split ? SOXR_INT32_S : SOXR_INT32_I;
    }
    return std::nullopt;
}

// Pointers to each channel of a split buffer, or to the one block of an interleaved buffer.
std::vector<const void *> channelPointers(const PcmBuffer &buffer)
{
    const PcmFormat &f = buffer.format();
    if (f.interleaved || f.channelCount == 1)
        return {buffer.data()};
    std::vector<const void *> pointers;
    const size_t stride = size_t(buffer.frameCapacity()) * f.bytesPerSample();
    for (uint32_t c = 0; c < f.channelCount; ++c)
        pointers.push_back(buffer.data() + c * stride);
    return pointers;
}

} // namespace

SoxrAudioConverter::SoxrAudioConverter(soxr *resampler, const PcmFormat &from, const PcmFormat &to)
    : m_resampler(resampler), m_from(from), m_to(to)
{
}

SoxrAudioConverter::~SoxrAudioConverter()
{
    soxr_delete(m_resampler);
}

std::unique_ptr<AudioConverter> SoxrAudioConverter::make(const PcmFormat &from, const PcmFormat &to)
{
    if (!from.isValid() || !to.isValid() || from.channelCount != to.channelCount)
        return nullptr;
    const auto inType = soxrType(from);
    const auto outType = soxrType(to);
    if (!inType || !outType)
        return nullptr;
    const soxr_io_spec_t ioSpec = soxr_io_spec(*inType, *outType);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr *resampler = soxr_create(from.sampleRate, to.sampleRate, from.channelCount, &error, &ioSpec,
                                  &quality, nullptr);
    if (error || !resampler) {
        soxr_delete(resampler);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(new SoxrAudioConverter(resampler, from, to));
}

AudioConverterFactory SoxrAudioConverter::factory()
{
    return [](const PcmFormat &from, const PcmFormat &to) { return make(from, to); };
}

AudioConverter::Status SoxrAudioConverter::convert(const PcmBuffer &input, PcmBuffer &output)
{
    if (!formatsEqual(input.format(), m_from) || !formatsEqual(output.format(), m_to)) {
        output.setFrameLength(0);
        return Status::error;
    }
    const std::vector<const void *> in = channelPointers(input);
    std::vector<const void *> outConst = channelPointers(output);
    std::vector<void *> out;
    for (const void *p : outConst)
        out.push_back(const_cast<void *>(p));
    const bool splitIn = in.size() > 1;
    const bool splitOut = out.size() > 1;

    size_t inputDone = 0;
    size_t outputDone = 0;
    const soxr_error_t error =
        soxr_process(m_resampler, splitIn ? soxr_in_t(in.data()) : soxr_in_t(in.front()),
                     input.frameLength(), &inputDone, splitOut ? soxr_out_t(out.data()) : soxr_out_t(out.front()),
                     output.frameCapacity(), &outputDone);
    if (error) {
        output.setFrameLength(0);
        throw Error(QStringLiteral("soxr"), -1, QString::fromUtf8(error));
    }
    output.setFrameLength(uint32_t(outputDone));
    return outputDone > 0 ? Status::haveData : Status::inputRanDry;
}
