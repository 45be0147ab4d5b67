#include "Platform/Pulse/PulseRecordStream.h"

#include <cstring>
#include <vector>

#include <pulse/timeval.h>

namespace {
// About 20 ms per fragment keeps the delay from playback to samples short.
constexpr pa_usec_t kFragmentUsec = 20 * PA_USEC_PER_MSEC;
} // namespace

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, QString streamName)
    : m_stream(std::move(connection), std::move(streamName), kFragmentUsec)
{
}

void PulseRecordStream::start(const QString &sourceName, Format format, DataCallback onData, bool stayOnSource,
                              EndCallback onEnded)
{
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = format.rate;
    spec.channels = format.channels;
    const size_t frameBytes = size_t(format.channels) * sizeof(float);
    m_stream.start(sourceName, spec, [onData = std::move(onData), frameBytes](const void *bytes, size_t byteCount) {
        if (!onData || frameBytes == 0)
            return;
        const size_t frames = byteCount / frameBytes;
        if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0) {
            onData(static_cast<const float *>(bytes), frames);
            return;
        }
        std::vector<float> aligned(frames * frameBytes / sizeof(float));
        std::memcpy(aligned.data(), bytes, frames * frameBytes);
        onData(aligned.data(), frames);
    }, stayOnSource, std::move(onEnded));
}

void PulseRecordStream::stop()
{
    m_stream.stop();
}

bool PulseRecordStream::isRunning() const
{
    return m_stream.isRunning();
}

QString PulseRecordStream::deviceName() const
{
    return m_stream.deviceName();
}
