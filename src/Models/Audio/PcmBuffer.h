#pragma once

#include "Models/Audio/PcmFormat.h"

#include <QByteArray>
#include <memory>

// A block of PCM audio in a given format: room for frameCapacity frames, frameLength of them valid.
// Non-interleaved data stores its channels one after the other, each frameCapacity frames long.
class PcmBuffer
{
public:
    // Returns null when the format is not valid or the memory cannot be had.
    static std::shared_ptr<PcmBuffer> make(const PcmFormat &format, uint32_t frameCapacity);

    const PcmFormat &format() const { return m_format; }
    uint32_t frameCapacity() const { return m_frameCapacity; }
    uint32_t frameLength() const { return m_frameLength; }
    void setFrameLength(uint32_t frames) { m_frameLength = frames < m_frameCapacity ? frames : m_frameCapacity; }

    // The first channel's samples as floats, or null when the format does not hold 32-bit floats.
    float *floatChannelData();
    const float *floatChannelData() const;

    char *data() { return m_bytes.data(); }
    const char *data() const { return m_bytes.constData(); }

private:
    PcmBuffer(const PcmFormat &format, uint32_t frameCapacity);

    PcmFormat m_format;
    uint32_t m_frameCapacity = 0;
    uint32_t m_frameLength = 0;
    QByteArray m_bytes;
};

using PcmBufferPtr = std::shared_ptr<PcmBuffer>;
