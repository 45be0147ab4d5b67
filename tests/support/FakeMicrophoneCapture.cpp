#include "support/FakeMicrophoneCapture.h"

#include "Extensions/SerialWorkQueue.h"

AudioStreamDescription FakeMicrophoneCapture::floatDescription(double rate, uint32_t channels)
{
    AudioStreamDescription d;
    d.sampleRate = rate;
    d.formatFlags = AudioStreamDescription::isFloat | AudioStreamDescription::isPacked;
    d.bitsPerChannel = 32;
    d.channelsPerFrame = channels;
    d.bytesPerFrame = 4 * channels;
    d.bytesPerPacket = d.bytesPerFrame;
    d.framesPerPacket = 1;
    return d;
}

AudioStreamDescription FakeMicrophoneCapture::int16Description(double rate, uint32_t channels)
{
    AudioStreamDescription d = floatDescription(rate, channels);
    d.formatFlags = AudioStreamDescription::isSignedInteger | AudioStreamDescription::isPacked;
    d.bitsPerChannel = 16;
    d.bytesPerFrame = 2 * channels;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}

int32_t FakeMicrophoneCapture::defaultInputDevice(uint32_t &deviceID)
{
    std::lock_guard lock(m_mutex);
    m_calls << "defaultInputDevice";
    deviceID = defaultDevice;
    return defaultDeviceStatus;
}

int32_t FakeMicrophoneCapture::inputStreamDescription(uint32_t deviceID, AudioStreamDescription &out)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("inputStreamDescription %1").arg(deviceID);
    out = description;
    return descriptionStatus;
}

int32_t FakeMicrophoneCapture::createIOProc(uint32_t deviceID, SerialWorkQueue &queue, IOBlock block,
                                            IOProcID &ioProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("createIOProc %1").arg(deviceID);
    if (createStatus != 0)
        return createStatus;
    m_queue = &queue;
    m_block = std::move(block);
    ioProcID = 42;
    return 0;
}

int32_t FakeMicrophoneCapture::startDevice(uint32_t deviceID, IOProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("startDevice %1").arg(deviceID);
    if (startStatus != 0)
        return startStatus;
    m_running = true;
    return 0;
}

int32_t FakeMicrophoneCapture::stopDevice(uint32_t deviceID, IOProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("stopDevice %1").arg(deviceID);
    m_running = false;
    return stopStatus;
}

int32_t FakeMicrophoneCapture::destroyIOProc(uint32_t deviceID, IOProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("destroyIOProc %1").arg(deviceID);
    m_queue = nullptr;
    m_block = nullptr;
    return destroyStatus;
}

bool FakeMicrophoneCapture::deliver(const AudioBufferList &buffers)
{
    std::lock_guard lock(m_mutex);
    if (!m_running || !m_queue)
        return false;
    deliverMicrophoneCycle(*m_queue, m_block, buffers);
    return true;
}

void FakeMicrophoneCapture::drain()
{
    SerialWorkQueue *queue = nullptr;
    {
        std::lock_guard lock(m_mutex);
        queue = m_queue;
    }
    if (queue)
        queue->sync();
}

bool FakeMicrophoneCapture::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

QStringList FakeMicrophoneCapture::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}
