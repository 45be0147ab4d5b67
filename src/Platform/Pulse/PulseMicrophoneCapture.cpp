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

std::shared_ptr<PulseConnection> PulseMicrophoneCapture::connection(int32_t &status)
{
    try {
        status = 0;
        return PulseConnection::shared();
    } catch (const Error &error) {
        status = error.code() ? error.code() : PA_ERR_CONNECTIONREFUSED;
        return nullptr;
    }
}

int32_t PulseMicrophoneCapture::defaultInputDevice(uint32_t &deviceID)
{
    deviceID = 0;
    int32_t status = 0;
    const auto pulse = connection(status);
    if (!pulse)
        return status;
    DefaultSourceQuery query;
    query.connection = pulse.get();
    {
        PulseConnection::Lock lock(*pulse);
        if (!pulse->waitForOperation(pa_context_get_server_info(pulse->context(), &onServerInfo, &query)) ||
            !query.answered)
            return pulse->lastError() ? pulse->lastError() : PA_ERR_UNKNOWN;
    }
    if (!query.name.isEmpty())
        deviceID = PulseAudioSystem::deviceIDForSourceName(query.name);
    return 0;
}

std::optional<PulseMicrophoneCapture::Source> PulseMicrophoneCapture::findSource(uint32_t deviceID, int32_t &status)
{
    const auto pulse = connection(status);
    if (!pulse)
        return std::nullopt;
    SourceQuery query;
    query.connection = pulse.get();
    query.deviceID = deviceID;
    {
        PulseConnection::Lock lock(*pulse);
        if (!pulse->waitForOperation(pa_context_get_source_info_list(pulse->context(), &onSourceInfo, &query))) {
            status = pulse->lastError() ? pulse->lastError() : PA_ERR_UNKNOWN;
            return std::nullopt;
        }
    }
    if (!query.found) {
        status = PA_ERR_NOENTITY;
        return std::nullopt;
    }
    return Source{query.name, query.spec};
}

int32_t PulseMicrophoneCapture::inputStreamDescription(uint32_t deviceID, AudioStreamDescription &description)
{
    int32_t status = 0;
    const std::optional<Source> source = findSource(deviceID, status);
    if (!source)
        return status;
    description = describe(source->spec);
    return 0;
}

int32_t PulseMicrophoneCapture::createIOProc(uint32_t deviceID, SerialWorkQueue &queue, IOBlock block,
                                             IOProcID &ioProcID)
{
    ioProcID = 0;
    int32_t status = 0;
    std::optional<Source> source = findSource(deviceID, status);
    if (!source)
        return status;
    const auto pulse = connection(status);
    if (!pulse)
        return status;
    auto ioProc = std::make_shared<IOProc>();
    ioProc->deviceID = deviceID;
    ioProc->source = *source;
    ioProc->queue = &queue;
    ioProc->block = std::move(block);
    ioProc->stream = std::make_unique<PulseRawRecordStream>(pulse, streamName);
    std::lock_guard lock(m_mutex);
    ioProcID = m_nextIOProcID++;
    m_ioProcs[ioProcID] = std::move(ioProc);
    return 0;
}

std::shared_ptr<PulseMicrophoneCapture::IOProc> PulseMicrophoneCapture::takeIOProc(uint32_t deviceID,
                                                                                  IOProcID ioProcID, bool remove)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_ioProcs.find(ioProcID);
    if (found == m_ioProcs.end() || found->second->deviceID != deviceID)
        return nullptr;
    std::shared_ptr<IOProc> ioProc = found->second;
    if (remove)
        m_ioProcs.erase(found);
    return ioProc;
}

int32_t PulseMicrophoneCapture::startDevice(uint32_t deviceID, IOProcID ioProcID)
{
    const std::shared_ptr<IOProc> ioProc = takeIOProc(deviceID, ioProcID, false);
    if (!ioProc)
        return PA_ERR_NOENTITY;
    SerialWorkQueue *queue = ioProc->queue;
    const IOBlock block = ioProc->block;
    try {
        ioProc->stream->start(ioProc->source.name, littleEndian(ioProc->source.spec),
                              [queue, block](const void *bytes, size_t size) {
                                  deliverMicrophoneCycle(*queue, block, {AudioBuffer{bytes, uint32_t(size)}});
                              });
    } catch (const Error &error) {
        return error.code() ? error.code() : PA_ERR_UNKNOWN;
    }
    return 0;
}

int32_t PulseMicrophoneCapture::stopDevice(uint32_t deviceID, IOProcID ioProcID)
{
    const std::shared_ptr<IOProc> ioProc = takeIOProc(deviceID, ioProcID, false);
    if (!ioProc)
        return PA_ERR_NOENTITY;
    ioProc->stream->stop();
    return 0;
}

int32_t PulseMicrophoneCapture::destroyIOProc(uint32_t deviceID, IOProcID ioProcID)
{
    const std::shared_ptr<IOProc> ioProc = takeIOProc(deviceID, ioProcID, true);
    if (!ioProc)
        return PA_ERR_NOENTITY;
    ioProc->stream->stop();
    return 0;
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
