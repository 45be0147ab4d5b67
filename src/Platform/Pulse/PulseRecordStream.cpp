#include "Platform/Pulse/PulseRecordStream.h"

#include "Extensions/Error.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

#include <pulse/error.h>
#include <pulse/timeval.h>

namespace {
Q_LOGGING_CATEGORY(lcStream, "com.pallwyn.app.PulseRecordStream")

const QString kDomain = QStringLiteral("PulseAudio");

// About 20 ms per fragment keeps the delay from playback to samples short.
constexpr double kFragmentSeconds = 0.02;
} // namespace

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseConnection> connection, QString streamName)
    : m_connection(std::move(connection)),
      m_streamName(std::move(streamName))
{
}

PulseRecordStream::~PulseRecordStream()
{
    stop();
}

void PulseRecordStream::start(const QString &sourceName, Format format, DataCallback onData)
{
    PulseConnection::Lock lock(*m_connection);
    stopLocked();
    if (!m_connection->isReady())
        throwStreamError(QStringLiteral("No connection to the audio server"), m_connection->lastError());

    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = format.rate;
    spec.channels = format.channels;
    if (!pa_sample_spec_valid(&spec))
        throwStreamError(QStringLiteral("Unsupported record format"), PA_ERR_INVALID);

    m_stream = pa_stream_new(m_connection->context(), m_streamName.toUtf8().constData(), &spec, nullptr);
    if (!m_stream)
        throwStreamError(QStringLiteral("Cannot create the record stream"), m_connection->lastError());

    m_frameBytes = pa_frame_size(&spec);
    m_partialFrame.clear();
    m_onData = std::move(onData);
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onStateChanged, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onReadable, this);

    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(kFragmentSeconds * PA_USEC_PER_SEC), &spec));

    const QByteArray device = sourceName.toUtf8();
    if (pa_stream_connect_record(m_stream, sourceName.isEmpty() ? nullptr : device.constData(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
        throwStreamError(QStringLiteral("Cannot start recording"), m_connection->lastError());

    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            throwStreamError(QStringLiteral("Cannot start recording"), m_connection->lastError());
        m_connection->wait();
    }
}

void PulseRecordStream::stop()
{
    PulseConnection::Lock lock(*m_connection);
    stopLocked();
}

bool PulseRecordStream::isRunning() const
{
    PulseConnection::Lock lock(*m_connection);
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

QString PulseRecordStream::deviceName() const
{
    PulseConnection::Lock lock(*m_connection);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return {};
    return QString::fromUtf8(pa_stream_get_device_name(m_stream));
}

void PulseRecordStream::stopLocked()
{
    // Callbacks run on the loop's thread with the lock held: holding it, none is running, and
    // after the callbacks are cleared none can start.
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_onData = nullptr;
    m_partialFrame.clear();
}

void PulseRecordStream::throwStreamError(const QString &what, int code)
{
    stopLocked();
    const QString text = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(pa_strerror(code)));
    qCWarning(lcStream) << m_streamName << text;
    throw Error(kDomain, code, text);
}

void PulseRecordStream::onStateChanged(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseRecordStream *>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
        qCWarning(lcStream) << self->m_streamName << "stream failed:"
                            << pa_strerror(pa_context_errno(pa_stream_get_context(stream)));
    self->m_connection->wakeAll();
}

void PulseRecordStream::onReadable(pa_stream *, size_t, void *userdata)
{
    static_cast<PulseRecordStream *>(userdata)->readAvailable();
}

void PulseRecordStream::readAvailable()
{
    while (m_stream && pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(m_stream, &data, &size) < 0)
            return;
        if (size == 0)
            return;
        if (data)
            deliver(static_cast<const uint8_t *>(data), size);
        // data == nullptr with a size is a hole in the stream: nothing to deliver.
        pa_stream_drop(m_stream);
    }
}

void PulseRecordStream::deliver(const uint8_t *bytes, size_t size)
{
    if (!m_onData || m_frameBytes == 0)
        return;
    if (!m_partialFrame.empty()) {
        const size_t missing = m_frameBytes - m_partialFrame.size();
        const size_t taken = std::min(missing, size);
        m_partialFrame.insert(m_partialFrame.end(), bytes, bytes + taken);
        bytes += taken;
        size -= taken;
        if (m_partialFrame.size() < m_frameBytes)
            return;
        std::vector<float> frame(m_frameBytes / sizeof(float));
        std::memcpy(frame.data(), m_partialFrame.data(), m_frameBytes);
        m_partialFrame.clear();
        m_onData(frame.data(), 1);
    }
    const size_t frames = size / m_frameBytes;
    if (frames > 0) {
        if (reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0) {
            m_onData(reinterpret_cast<const float *>(bytes), frames);
        } else {
            std::vector<float> aligned(frames * m_frameBytes / sizeof(float));
            std::memcpy(aligned.data(), bytes, frames * m_frameBytes);
            m_onData(aligned.data(), frames);
        }
    }
    const size_t rest = size - frames * m_frameBytes;
    if (rest > 0)
        m_partialFrame.assign(bytes + frames * m_frameBytes, bytes + size);
}
