#include "Models/Audio/PcmBuffer.h"

#include <limits>
#include <new>

PcmBuffer::PcmBuffer(const PcmFormat &format, uint32_t frameCapacity)
    : m_format(format), m_frameCapacity(frameCapacity)
{
}

std::shared_ptr<PcmBuffer> PcmBuffer::make(const PcmFormat &format, uint32_t frameCapacity)
{
    if (!format.isValid() || frameCapacity == 0)
        return nullptr;
    const qint64 bytes = qint64(frameCapacity) * format.channelCount * format.bytesPerSample();
    if (bytes > std::numeric_limits<int>::max() / 2)
        return nullptr;
    try {
        std::shared_ptr<PcmBuffer> buffer(new PcmBuffer(format, frameCapacity));
        buffer->m_bytes = QByteArray(int(bytes), '\0');
        return buffer;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

float *PcmBuffer::floatChannelData()
{
    return m_format.commonFormat == PcmCommonFormat::float32 ? reinterpret_cast<float *>(m_bytes.data())
                                                             : nullptr;
}

const float *PcmBuffer::floatChannelData() const
{
    return m_format.commonFormat == PcmCommonFormat::float32
               ? reinterpret_cast<const float *>(m_bytes.constData())
               : nullptr;
}
