#include "Platform/Pulse/PulseMicrophoneCapture.h"

#include "Extensions/Error.h"
#include "Platform/Pulse/PulseAudioSystem.h"
#include "Platform/Pulse/PulseRawRecordStream.h"

#include <pulse/error.h>
#include <pulse/introspect.h>

namespace {

const QString streamName = QStringLiteral("Pallwyn Microphone");

struct DefaultSourceQuery
{
    PulseConnection *connection = nullptr;
    bool answered = false;
    QString name;
};

void onServerInfo(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<DefaultSourceQuery *>(userdata);
    if (info) {
        query->answered = true;
        query->name = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
    query->connection->wakeAll();
}

struct SourceQuery
{
    PulseConnection *connection = nullptr;
    uint32_t deviceID = 0;
    bool found = false;
    QString name;
    pa_sample_spec spec{};
};

void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<SourceQuery *>(userdata);
    if (eol) {
        query->connection->wakeAll();
        return;
    }
    if (info && !query->found && PulseAudioSystem::deviceIDForSourceName(QString::fromUtf8(info->name)) == query->deviceID) {
        query->found = true;
        query->name = QString::fromUtf8(info->name);
        query->spec = info->sample_spec;
    }
}

// Every failure is told in the interface's status domain; an unknown status becomes the
// server's "unknown error", so that a failure never reads as status 0.
[[noreturn]] void fail(int status, const QString &what)
{
    throw Error(MicrophoneCapture::statusErrorDomain(), status ? status : PA_ERR_UNKNOWN, what);
}

} // namespace

PulseMicrophoneCapture::PulseMicrophoneCapture() = default;

PulseMicrophoneCapture::~PulseMicrophoneCapture()
{
    std::map<IOProcID, std::shared_ptr<IOProc>> ioProcs;
    {
        std::lock_guard lock(m_mutex);
        ioProcs.swap(m_ioProcs);
    }
    // Streams stop as they go, waiting for a running callback.
}

std::shared_ptr<PulseConnection> PulseMicrophoneCapture::connection()
{
    try {
        return PulseConnection::shared();
    } catch (const Error &error) {
        fail(error.code() ? error.code() : PA_ERR_CONNECTIONREFUSED, error.localizedDescription());
    }
}

std::optional<uint32_t> PulseMicrophoneCapture::defaultInputDevice()
{
    const auto pulse = connection();
    DefaultSourceQuery query;
    query.connection = pulse.get();
    {
        PulseConnection::Lock lock(*pulse);
        if (!pulse->waitForOperation(pa_context_get_server_info(pulse->context(), &onServerInfo, &query)) ||
            !query.answered)
            fail(pulse->lastError(), QStringLiteral("Cannot read the server's default source"));
    }
    if (query.name.isEmpty())
        return std::nullopt;
    return PulseAudioSystem::deviceIDForSourceName(query.name);
}

PulseMicrophoneCapture::Source PulseMicrophoneCapture::findSource(uint32_t deviceID)
{
    const auto pulse = connection();
    SourceQuery query;
    query.connection = pulse.get();
    query.deviceID = deviceID;
    {
        PulseConnection::Lock lock(*pulse);
        if (!pulse->waitForOperation(pa_context_get_source_info_list(pulse->context(), &onSourceInfo, &query)))
            fail(pulse->lastError(), QStringLiteral("Cannot read the server's sources"));
    }
    if (!query.found)
        fail(PA_ERR_NOENTITY, QStringLiteral("No source with device id %1").arg(deviceID));
    return Source{query.name, query.spec};
}

AudioStreamDescription PulseMicrophoneCapture::inputStreamDescription(uint32_t deviceID)
{
    return describe(findSource(deviceID).spec);
}

MicrophoneCapture::IOProcID PulseMicrophoneCapture::createIOProc(uint32_t deviceID, SerialWorkQueue &queue,
                                                                 IOBlock block)
{
    auto ioProc = std::make_shared<IOProc>();
    ioProc->deviceID = deviceID;
    ioProc->source = findSource(deviceID);
    ioProc->queue = &queue;
    ioProc->block = std::move(block);
    ioProc->stream = std::make_unique<PulseRawRecordStream>(connection(), streamName);
    std::lock_guard lock(m_mutex);
    const IOProcID ioProcID = m_nextIOProcID++;
    m_ioProcs[ioProcID] = std::move(ioProc);
    return ioProcID;
}

std::shared_ptr<PulseMicrophoneCapture::IOProc> PulseMicrophoneCapture::ioProc(uint32_t deviceID, IOProcID ioProcID,
                                                                              bool remove)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_ioProcs.find(ioProcID);
    if (found == m_ioProcs.end() || found->second->deviceID != deviceID)
        fail(PA_ERR_NOENTITY, QStringLiteral("No IO procedure %1 on device %2").arg(ioProcID).arg(deviceID));
    std::shared_ptr<IOProc> ioProc = found->second;
    if (remove)
        m_ioProcs.erase(found);
    return ioProc;
}

void PulseMicrophoneCapture::startDevice(uint32_t deviceID, IOProcID ioProcID)
{
    const std::shared_ptr<IOProc> proc = ioProc(deviceID, ioProcID, false);
    SerialWorkQueue *queue = proc->queue;
    const IOBlock block = proc->block;
    try {
        proc->stream->start(proc->source.name, littleEndian(proc->source.spec),
                            [queue, block](const void *bytes, size_t size) {
                                deliverMicrophoneCycle(*queue, block, {AudioBuffer{bytes, uint32_t(size)}});
                            });
    } catch (const Error &error) {
        fail(error.code(), error.localizedDescription());
    }
}

void PulseMicrophoneCapture::stopDevice(uint32_t deviceID, IOProcID ioProcID)
{
    ioProc(deviceID, ioProcID, false)->stream->stop();
}

void PulseMicrophoneCapture::destroyIOProc(uint32_t deviceID, IOProcID ioProcID)
{
    ioProc(deviceID, ioProcID, true)->stream->stop();
}

pa_sample_spec PulseMicrophoneCapture::littleEndian(const pa_sample_spec &spec)
{
    pa_sample_spec le = spec;
    switch (spec.format) {
    case PA_SAMPLE_S16BE: le.format = PA_SAMPLE_S16LE; break;
    case PA_SAMPLE_FLOAT32BE: le.format = PA_SAMPLE_FLOAT32LE; break;
    case PA_SAMPLE_S32BE: le.format = PA_SAMPLE_S32LE; break;
    case PA_SAMPLE_S24BE: le.format = PA_SAMPLE_S24LE; break;
    case PA_SAMPLE_S24_32BE: le.format = PA_SAMPLE_S24_32LE; break;
    default: break;
    }
    return le;
}

AudioStreamDescription PulseMicrophoneCapture::describe(const pa_sample_spec &source)
{
    using D = AudioStreamDescription;
    const pa_sample_spec spec = littleEndian(source);
    D d;
    d.sampleRate = spec.rate;
    d.channelsPerFrame = spec.channels;
    d.framesPerPacket = 1;
    uint32_t bytesPerSample = 0;
    switch (spec.format) {
    case PA_SAMPLE_FLOAT32LE:
        d.formatFlags = D::isFloat | D::isPacked;
        d.bitsPerChannel = 32;
        bytesPerSample = 4;
        break;
    case PA_SAMPLE_S16LE:
        d.formatFlags = D::isSignedInteger | D::isPacked;
        d.bitsPerChannel = 16;
        bytesPerSample = 2;
        break;
    case PA_SAMPLE_S32LE:
        d.formatFlags = D::isSignedInteger | D::isPacked;
        d.bitsPerChannel = 32;
        bytesPerSample = 4;
        break;
    case PA_SAMPLE_S24LE:
        d.formatFlags = D::isSignedInteger | D::isPacked;
        d.bitsPerChannel = 24;
        bytesPerSample = 3;
        break;
    case PA_SAMPLE_S24_32LE: // 24 significant bits in the low end of 32: signed, not packed
        d.formatFlags = D::isSignedInteger;
        d.bitsPerChannel = 24;
        bytesPerSample = 4;
        break;
    case PA_SAMPLE_U8: // unsigned bytes
        d.formatFlags = D::isPacked;
        d.bitsPerChannel = 8;
        bytesPerSample = 1;
        break;
    default: // a-law and mu-law: 8-bit codes, not linear samples
        d.formatFlags = 0;
        d.bitsPerChannel = 8;
        bytesPerSample = 1;
        break;
    }
    d.bytesPerFrame = bytesPerSample * spec.channels;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}
