#include "Platform/Pulse/PulseRawRecordStream.h"

#include "Extensions/Error.h"

#include <QLoggingCategory>
#include <utility>

#include <pulse/error.h>
#include <pulse/timeval.h>

namespace {
Q_LOGGING_CATEGORY(lcRawStream, "com.pallwyn.app.PulseRawRecordStream")
} // namespace

PulseRawRecordStream::PulseRawRecordStream(std::shared_ptr<PulseConnection> connection, QString streamName,
                                           pa_usec_t fragmentUsec)
    : m_connection(std::move(connection)), m_streamName(std::move(streamName)), m_fragmentUsec(fragmentUsec)
{
}

PulseRawRecordStream::~PulseRawRecordStream()
{
    stop();
}

void PulseRawRecordStream::start(const QString &sourceName, const pa_sample_spec &spec, DataCallback onData,
                                 bool stayOnSource, EndCallback onEnded)
{
    PulseConnection::Lock lock(*m_connection);
    stopLocked();
    if (!m_connection->isReady())
        fail(QStringLiteral("No connection to the audio server"), m_connection->lastError());
    if (!pa_sample_spec_valid(&spec))
        fail(QStringLiteral("Unsupported record format"), PA_ERR_INVALID);

    m_stream = pa_stream_new(m_connection->context(), m_streamName.toUtf8().constData(), &spec, nullptr);
    if (!m_stream)
        fail(QStringLiteral("Cannot create the record stream"), m_connection->lastError());
    m_frameBytes = pa_frame_size(&spec);
    m_pending.clear();
    m_onData = std::move(onData);
    pa_stream_set_state_callback(m_stream, &PulseRawRecordStream::onStateChanged, this);
    pa_stream_set_read_callback(m_stream, &PulseRawRecordStream::onReadable, this);

    pa_buffer_attr attributes;
    attributes.maxlength = attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(m_fragmentUsec, &spec));
    // No format flags: the stream keeps the asked format exactly, whatever the source does.
    const QByteArray device = sourceName.toUtf8();
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (stayOnSource ? PA_STREAM_DONT_MOVE : 0));
    if (pa_stream_connect_record(m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags) < 0)
        fail(QStringLiteral("Cannot start recording"), m_connection->lastError());
    for (pa_stream_state_t state; (state = pa_stream_get_state(m_stream)) != PA_STREAM_READY;) {
        if (!PA_STREAM_IS_GOOD(state))
            fail(QStringLiteral("Cannot start recording"), m_connection->lastError());
        m_connection->wait();
    }
    m_onEnded = std::move(onEnded);
}

void PulseRawRecordStream::stop()
{
    PulseConnection::Lock lock(*m_connection);
    stopLocked();
}

bool PulseRawRecordStream::isRunning() const
{
    PulseConnection::Lock lock(*m_connection);
    return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

QString PulseRawRecordStream::deviceName() const
{
    PulseConnection::Lock lock(*m_connection);
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return {};
    return QString::fromUtf8(pa_stream_get_device_name(m_stream));
}

void PulseRawRecordStream::stopLocked()
{
    // Callbacks run on the loop's thread with the lock held: while we hold it none runs, and once
    // they are cleared none starts.
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_onData = nullptr;
    m_onEnded = nullptr;
    m_pending.clear();
}

void PulseRawRecordStream::fail(const QString &what, int code)
{
    stopLocked();
    const QString text = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(pa_strerror(code)));
    qCWarning(lcRawStream) << m_streamName << text;
    throw Error(QStringLiteral("PulseAudio"), code, text);
}

void PulseRawRecordStream::onStateChanged(pa_stream *stream, void *userdata)
{
    auto *self = static_cast<PulseRawRecordStream *>(userdata);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
        qCWarning(lcRawStream) << self->m_streamName << "stream failed:"
                               << pa_strerror(pa_context_errno(pa_stream_get_context(stream)));
    self->reportEndByServer(stream);
    self->m_connection->wakeAll();
}

// A stream that may not move is ended by the server when its source goes away. With the
// connection lost, every stream ends with it, and that is no news of the source.
void PulseRawRecordStream::reportEndByServer(pa_stream *stream)
{
    if (!m_onEnded || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))
        || pa_context_get_state(pa_stream_get_context(stream)) != PA_CONTEXT_READY)
        return;
    const EndCallback onEnded = std::exchange(m_onEnded, nullptr);
    onEnded();
}

void PulseRawRecordStream::onReadable(pa_stream *, size_t, void *userdata)
{
    static_cast<PulseRawRecordStream *>(userdata)->readAvailable();
}

void PulseRawRecordStream::readAvailable()
{
    while (m_stream && pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(m_stream, &data, &size) < 0 || size == 0)
            return;
        if (data) // no data with a size is a hole in the stream
            deliver(static_cast<const char *>(data), size);
        pa_stream_drop(m_stream);
    }
}

void PulseRawRecordStream::deliver(const char *bytes, size_t size)
{
    if (!m_onData || m_frameBytes == 0)
        return;
    // Join a frame split at the previous fragment's end with this one's start, then hand over
    // the whole frames of the fragment and keep the rest for the next.
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending + QByteArray::fromRawData(bytes, int(size));
        m_pending.clear();
        bytes = joined.constData();
        size = size_t(joined.size());
    }
    const size_t whole = size - size % m_frameBytes;
    if (whole > 0)
        m_onData(bytes, whole);
    if (whole < size)
        m_pending = QByteArray(bytes + whole, int(size - whole));
}
