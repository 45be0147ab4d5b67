#include "support/FakeMicrophoneCapture.h"

#include "Extensions/Error.h"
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

namespace {

void throwIfFailed(int32_t status, const QString &operation)
{
    if (status != 0)
        throw Error(MicrophoneCapture::statusErrorDomain(), status, operation + QStringLiteral(" failed"));
}

} // namespace

std::optional<uint32_t> FakeMicrophoneCapture::defaultInputDevice()
{
    std::lock_guard lock(m_mutex);
    m_calls << "defaultInputDevice";
    throwIfFailed(defaultDeviceStatus, QStringLiteral("defaultInputDevice"));
    return defaultDevice ? std::optional<uint32_t>(defaultDevice) : std::nullopt;
}

AudioStreamDescription FakeMicrophoneCapture::inputStreamDescription(uint32_t deviceID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("inputStreamDescription %1").arg(deviceID);
    throwIfFailed(descriptionStatus, QStringLiteral("inputStreamDescription"));
    return description;
}

MicrophoneCapture::IOProcID FakeMicrophoneCapture::createIOProc(uint32_t deviceID, SerialWorkQueue &queue,
                                                                IOBlock block)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("createIOProc %1").arg(deviceID);
    throwIfFailed(createStatus, QStringLiteral("createIOProc"));
    m_queue = &queue;
    m_block = std::move(block);
    return 42;
}

void FakeMicrophoneCapture::startDevice(uint32_t deviceID, IOProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("startDevice %1").arg(deviceID);
    throwIfFailed(startStatus, QStringLiteral("startDevice"));
    m_running = true;
}

void FakeMicrophoneCapture::stopDevice(uint32_t deviceID, IOProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("stopDevice %1").arg(deviceID);
    m_running = false;
    throwIfFailed(stopStatus, QStringLiteral("stopDevice"));
}

void FakeMicrophoneCapture::destroyIOProc(uint32_t deviceID, IOProcID)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("destroyIOProc %1").arg(deviceID);
    m_queue = nullptr;
    m_block = nullptr;
    throwIfFailed(destroyStatus, QStringLiteral("destroyIOProc"));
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
