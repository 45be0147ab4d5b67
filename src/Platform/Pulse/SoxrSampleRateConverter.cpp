#include "Platform/Pulse/SoxrSampleRateConverter.h"

#include "Extensions/Error.h"

#include <soxr.h>

SoxrSampleRateConverter::SoxrSampleRateConverter(double inputRate, double outputRate)
{
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    m_soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (!m_soxr || error)
        throw Error(QStringLiteral("soxr"), -1,
                    QStringLiteral("Cannot convert %1 Hz to %2 Hz: %3")
                        .arg(inputRate).arg(outputRate).arg(QString::fromUtf8(error ? error : "unknown")));
}

SoxrSampleRateConverter::~SoxrSampleRateConverter()
{
    soxr_delete(m_soxr);
}

bool SoxrSampleRateConverter::convert(const float *in, size_t inFrames, float *out, size_t outCapacity,
                                      size_t &outFrames, QString &error)
{
    outFrames = 0;
    if (!m_pendingInput.empty()) {
        m_pendingInput.insert(m_pendingInput.end(), in, in + inFrames);
        in = m_pendingInput.data();
        inFrames = m_pendingInput.size();
    }
    size_t used = 0;
    const soxr_error_t failure = soxr_process(m_soxr, in, inFrames, &used, out, outCapacity, &outFrames);
    if (failure) {
        error = QString::fromUtf8(failure);
        m_pendingInput.clear();
        return false;
    }
    // Keep what soxr did not take for the next block, so no sample is lost.
    std::vector<float> rest(in + used, in + inFrames);
    m_pendingInput.swap(rest);
    return true;
}
