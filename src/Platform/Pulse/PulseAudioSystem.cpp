/*
 * Implements the audio system on a shared PulseConnection. Each query gets a live connection
 * through connection(), which reuses the ready one or connects anew under m_connectMutex. It then
 * asks the server with the loop's lock held and waits until a reply callback wakes it; small query
 * structs on the caller's stack collect those replies. Change notices arrive on the loop's thread
 * through the connection's event and loss listeners, and dispatch() passes them to the registered
 * handlers. Server questions raised by events have no waiter, so they are kept in m_serverQueries
 * and cancelled at teardown.
 */
#include "Platform/Pulse/PulseAudioSystem.h"

#include "Extensions/Error.h"
#include "Platform/Pulse/PulseRecordStream.h"
#include "Platform/Soxr/SoxrAudioConverter.h"

#include <QLoggingCategory>
#include <algorithm>

#include <pulse/error.h>
#include <pulse/introspect.h>

namespace {
Q_LOGGING_CATEGORY(lcAudioSystem, "com.pallwyn.app.PulseAudioSystem")

const QString kDomain = QStringLiteral("PulseAudio");

// A capture of a sink's monitor source through a record stream in the sink's own format.
class PulseOutputCapture : public AudioSystem::OutputCapture
{
public:
    // The connection is handed to the record stream. Nothing is captured until start(), and every
    // start uses the format and handler fixed here.
    PulseOutputCapture(std::shared_ptr<PulseConnection> connection, QString monitorSource,
                       PulseRecordStream::Format format, const QString &streamName,
                       AudioSystem::OutputBlockHandler onBlock)
        : m_stream(std::move(connection), streamName),
          m_monitorSource(std::move(monitorSource)),
          m_format(format),
          m_onBlock(std::move(onBlock))
    {
    }

    // The stream stays on the monitor: when the output goes away the server would otherwise move
    // it to the default source, a microphone, until the capture is rebuilt on the new output.
    void start() override { m_stream.start(m_monitorSource, m_format, m_onBlock, true); }

private:
    PulseRecordStream m_stream; // stopping it on destruction waits for the running block
    QString m_monitorSource;
    PulseRecordStream::Format m_format;
    AudioSystem::OutputBlockHandler m_onBlock;
};

// Filled by onSinkInfo on the loop's thread while readSink waits. found stays false when the
// server lists no sink of that name.
struct SinkQuery
{
    PulseConnection *connection = nullptr;
    bool found = false;
    QString description;
    QString monitorSource;
    pa_sample_spec spec{};
};

// Called once per matching sink and then once more with eol set (negative when the listing
// failed); only that last call wakes the waiter. A sink without a description is named by its
// name, and one without a monitor gets an empty monitorSource, which openOutputCapture refuses.
void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *query = static_cast<SinkQuery *>(userdata);
    if (!eol && info) {
        query->found = true;
        query->description = QString::fromUtf8(info->description ? info->description : info->name);
        query->monitorSource = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
        query->spec = info->sample_spec;
    }
    if (eol)
        query->connection->wakeAll();
}

// Blocks until the server answers or the connection stops being ready; waitForOperation lets go of
// the loop's lock while it waits. An unknown name, a failed listing or a lost connection all give
// nothing.
std::optional<SinkQuery> readSink(PulseConnection &connection, const QString &sinkName)
{
    SinkQuery query;
    query.connection = &connection;
    PulseConnection::Lock lock(connection);
    const QByteArray name = sinkName.toUtf8();
    if (!connection.waitForOperation(
            pa_context_get_sink_info_by_name(connection.context(), name.constData(), &onSinkInfo, &query)) ||
        !query.found)
        return std::nullopt;
    return query;
}
} // namespace

PulseAudioSystem::PulseAudioSystem() = default;

// Handlers are cleared first, so a notice that arrives while the connection is dropped finds none
// to call. The two mutexes are taken one after the other, never together.
PulseAudioSystem::~PulseAudioSystem()
{
    {
        std::lock_guard<std::mutex> guard(m_handlersMutex);
        m_handlers.clear();
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    dropConnection();
}

// Listeners are removed before m_connection is reset because their lambdas capture this. The
// connection is shared, so resetting the pointer need not end it.
void PulseAudioSystem::dropConnection()
{
    if (!m_connection)
        return;
    if (m_eventToken)
        m_connection->removeEventListener(m_eventToken);
    if (m_lossToken)
        m_connection->removeLossListener(m_lossToken);
    {
        // Replies run on the loop's thread with this lock held, so none can run while the queries
        // are cancelled.
        PulseConnection::Lock lock(*m_connection);
        cancelServerQueries();
    }
    m_connection.reset();
    m_eventToken = 0;
    m_lossToken = 0;
}

void PulseAudioSystem::cancelServerQueries()
{
    // Replies still on their way point at this object: they must never arrive.
    for (pa_operation *operation : m_serverQueries) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    m_serverQueries.clear();
}

uint32_t PulseAudioSystem::deviceIDForSourceName(const QString &sourceName)
{
    // FNV-1a over the name's UTF-8 bytes: stable everywhere, unlike the server's own indexes.
    uint32_t hash = 2166136261u;
    // Bytes are hashed as unsigned values, so names with non-ASCII characters hash the same
    // whatever the signedness of char.
    for (const char byte : sourceName.toUtf8()) {
        hash ^= uint8_t(byte);
        hash *= 16777619u;
    }
    // 0 is kept free: a hash that comes out 0 is returned as 1.
    return hash == 0 ? 1 : hash;
}

// m_mutex guards the pointer and the loop's lock guards the connection's state; both are held only
// for the check. A lost or abandoned connection reads as null, so the caller connects anew.
std::shared_ptr<PulseConnection> PulseAudioSystem::liveConnection()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_connection)
        return nullptr;
    PulseConnection::Lock lock(*m_connection);
    return m_connection->isReady() ? m_connection : nullptr;
}

// There are two checks around m_connectMutex. The first skips the mutex when a connection is
// ready, and the second catches a connection made by the attempt this thread waited for. With
// readAsNoServer, try_lock makes a call during another thread's attempt return null at once
// instead of blocking.
std::shared_ptr<PulseConnection> PulseAudioSystem::connection(OtherAttempt otherAttempt, std::stop_token stop)
{
    if (std::shared_ptr<PulseConnection> live = liveConnection())
        return live;
    std::unique_lock<std::mutex> connecting(m_connectMutex, std::defer_lock);
    if (otherAttempt == OtherAttempt::waitForIt)
        connecting.lock();
    else if (!connecting.try_lock())
        return nullptr; // the server is being looked for elsewhere: not there yet
    // The attempt waited for may have connected.
    if (std::shared_ptr<PulseConnection> live = liveConnection())
        return live;
    return connectAnew(stop);
}

// Connects without m_mutex, so other calls stay free while the server is slow; m_mutex is taken
// only to install the result. A failure returns null and is logged as a warning once per outage,
// later failures at debug level; a stop during connection logs at debug only.
std::shared_ptr<PulseConnection> PulseAudioSystem::connectAnew(std::stop_token stop)
{
    std::shared_ptr<PulseConnection> fresh;
    try {
        fresh = PulseConnection::shared(stop);
    } catch (const Error &error) {
        if (stop.stop_requested()) {
            qCDebug(lcAudioSystem).noquote() << error.localizedDescription();
            return nullptr;
        }
        // While the server is away every use tries again: one warning for the whole outage.
        if (m_unreachableReported)
            qCDebug(lcAudioSystem).noquote() << error.localizedDescription();
        else
            qCWarning(lcAudioSystem).noquote() << error.localizedDescription();
        m_unreachableReported = true;
        return nullptr;
    }
    std::optional<ServerDefaults> defaults;
    {
        // A server that hangs right after it accepted holds this question as long as it held
        // the connection.
        const std::stop_callback abandonOnStop(stop, [&fresh] { fresh->abandon(); });
        // The stop callback lives only for this block, so a stop after the answer no longer
        // abandons the connection. A stop during it makes readServerDefaults give nothing and is
        // caught just below.
        defaults = readServerDefaults(*fresh);
    }
    // Returning before m_mutex is taken leaves m_connection and its listeners as they were.
    if (stop.stop_requested()) {
        qCDebug(lcAudioSystem) << "A connection to the audio server was abandoned before it was taken in";
        return nullptr;
    }

    std::lock_guard<std::mutex> guard(m_mutex);
    // The previous connection is let go only now, after the new one has answered.
    dropConnection();
    m_connection = fresh;
    PulseConnection::Lock lock(*fresh);
    // A defaults question that failed leaves both names empty. The first server event then reports
    // any non-empty default as changed, e.g. a reply with source x gives defaultInput.
    m_knownDefaults = defaults.value_or(ServerDefaults{});
    PulseConnection *live = fresh.get();
    // Only SOURCE and SERVER events are asked for, the two facilities onServerEvent handles. The
    // lambda holds a raw pointer to the connection, and dropConnection removes it before the
    // connection is let go.
    m_eventToken = live->addEventListener(
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
        [this, live](pa_subscription_event_type_t type, uint32_t) { onServerEvent(*live, type); });
    m_lossToken = live->addLossListener([this] { dispatch(Change::serverLost); });
    // Checked after the loss listener is in place, since a loss before that would go unreported.
    // The connection stays in m_connection, but liveConnection sees it as not ready, so the next
    // use connects again.
    if (!live->isReady()) {
        // Lost before its loss could reach us: a failed attempt, to be made again.
        qCDebug(lcAudioSystem) << "The audio server went away while connecting";
        return nullptr;
    }
    if (m_unreachableReported)
        qCInfo(lcAudioSystem) << "Connected to the audio server again";
    m_unreachableReported = false;
    return fresh;
}

bool PulseAudioSystem::reconnect(std::stop_token stop)
{
    return connection(OtherAttempt::waitForIt, stop) != nullptr;
}

namespace {
// Filled on the loop's thread. done stays false when the reply carried no info, which
// readServerDefaults reads as failure.
struct ServerQuery
{
    PulseConnection *connection = nullptr;
    bool done = false;
    QString sourceName;
    QString sinkName;
};

// The single reply always wakes the waiter, with or without info; missing default names become
// empty strings.
void onServerInfoReply(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<ServerQuery *>(userdata);
    if (info) {
        query->done = true;
        query->sourceName = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        query->sinkName = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
    }
    query->connection->wakeAll();
}

struct SourceListQuery
{
    PulseConnection *connection = nullptr;
    std::vector<AudioSystem::InputDevice> devices;
};

// Called once per source and a last time with eol set, which wakes the waiter. Sources without
// channels and monitors are skipped. A monitor is recognised by the sink it mirrors or by a device
// class of monitor; qstrcmp treats a null class as unequal. Ids come from deviceIDForSourceName,
// so they survive server restarts.
void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<SourceListQuery *>(userdata);
    if (eol) {
        query->connection->wakeAll();
        return;
    }
    if (!info || info->sample_spec.channels == 0)
        return;
    const char *deviceClass = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS) : nullptr;
    // Monitors mirror a sink: that is the computer's sound, not a microphone. Filter and remapped
    // sources stay: they are microphones to their users.
    if (info->monitor_of_sink != PA_INVALID_INDEX || qstrcmp(deviceClass, "monitor") == 0)
        return;
    const QString name = QString::fromUtf8(info->name);
    query->devices.push_back(AudioSystem::InputDevice{
        PulseAudioSystem::deviceIDForSourceName(name),
        QString::fromUtf8(info->description ? info->description : info->name), name,
        QString::fromUtf8(deviceClass ? deviceClass : "")});
}
} // namespace

// Gives nothing on the loop's thread, where waiting would block the very thread that must deliver
// the reply. The lock is taken here and released by the wait.
std::optional<PulseAudioSystem::ServerDefaults> PulseAudioSystem::readServerDefaults(PulseConnection &connection)
{
    if (connection.isMainloopThread())
        return std::nullopt;
    ServerQuery query;
    query.connection = &connection;
    PulseConnection::Lock lock(connection);
    if (!connection.waitForOperation(pa_context_get_server_info(connection.context(), &onServerInfoReply, &query)) ||
        !query.done)
        return std::nullopt;
    return ServerDefaults{query.sourceName, query.sinkName};
}

// A source list cut short by a lost connection gives nothing rather than a partial list, since
// waitForOperation reports only a finished operation as done.
std::optional<std::vector<AudioSystem::InputDevice>> PulseAudioSystem::inputDevices()
{
    const std::shared_ptr<PulseConnection> live = connection();
    if (!live || live->isMainloopThread())
        return std::nullopt;
    SourceListQuery query;
    query.connection = live.get();
    PulseConnection::Lock lock(*live);
    if (!live->waitForOperation(pa_context_get_source_info_list(live->context(), &onSourceInfo, &query)))
        return std::nullopt;
    return query.devices;
}

// Asks the server each time rather than reading m_knownDefaults, so it is current between notices.
// An empty default source name reads as no default.
std::optional<uint32_t> PulseAudioSystem::defaultInputDeviceID()
{
    const std::shared_ptr<PulseConnection> live = connection();
    if (!live)
        return std::nullopt;
    const std::optional<ServerDefaults> defaults = readServerDefaults(*live);
    if (!defaults || defaults->sourceName.isEmpty())
        return std::nullopt;
    return deviceIDForSourceName(defaults->sourceName);
}

// Takes two round trips: the default sink's name, then that sink's description and sample spec. A
// 48000 Hz stereo sink, for example, gives 48000.0 and 2.
std::optional<AudioSystem::OutputDevice> PulseAudioSystem::defaultOutputDevice()
{
    const std::shared_ptr<PulseConnection> live = connection();
    if (!live)
        return std::nullopt;
    const std::optional<ServerDefaults> defaults = readServerDefaults(*live);
    if (!defaults || defaults->sinkName.isEmpty())
        return std::nullopt;
    const std::optional<SinkQuery> sink = readSink(*live, defaults->sinkName);
    if (!sink)
        return std::nullopt;
    return OutputDevice{defaults->sinkName, sink->description, double(sink->spec.rate), int(sink->spec.channels)};
}

// The first listener makes the connection that carries the subscription. Without a server the
// handler is still stored and hears notices from a later connection.
int PulseAudioSystem::addChangeListener(ChangeHandler handler)
{
    connection(); // subscribes, when a server answers
    std::lock_guard<std::mutex> guard(m_handlersMutex);
    const int token = m_nextToken++;
    m_handlers.emplace(token, std::move(handler));
    return token;
}

// Erasing alone is not enough: dispatch works on a copy, so a notice already running may still
// call the handler.
void PulseAudioSystem::removeChangeListener(int token)
{
    {
        std::lock_guard<std::mutex> guard(m_handlersMutex);
        m_handlers.erase(token);
    }
    std::shared_ptr<PulseConnection> live;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        live = m_connection;
    }
    // Notices are dispatched with the loop's lock held: once we get it, a notice that took the
    // handler before it was erased has finished.
    if (live && !live->isMainloopThread())
        PulseConnection::Lock lock(*live);
}

// Throws instead of returning null when there is no server or the sink is unknown or has no
// monitor. The sink is looked up by device.uid as a name, and the stream takes the device's rate
// and channels truncated to integers.
std::unique_ptr<AudioSystem::OutputCapture> PulseAudioSystem::openOutputCapture(const OutputDevice &device,
                                                                                 const QString &streamName,
                                                                                 OutputBlockHandler onBlock)
{
    const std::shared_ptr<PulseConnection> live = connection();
    if (!live)
        throw Error(kDomain, PA_ERR_CONNECTIONREFUSED, QStringLiteral("No audio server"));
    const std::optional<SinkQuery> sink = readSink(*live, device.uid);
    if (!sink || sink->monitorSource.isEmpty())
        throw Error(kDomain, PA_ERR_NOENTITY, QStringLiteral("The output %1 has no monitor").arg(device.uid));
    PulseRecordStream::Format format;
    format.rate = uint32_t(device.sampleRate);
    format.channels = uint8_t(device.channels);
    return std::make_unique<PulseOutputCapture>(live, sink->monitorSource, format, streamName, std::move(onBlock));
}

std::unique_ptr<AudioConverter> PulseAudioSystem::makeConverter(const PcmFormat &from, const PcmFormat &to)
{
    return SoxrAudioConverter::make(from, to);
}

// ---- Change notices (on the loop's thread) ----

void PulseAudioSystem::onServerEvent(PulseConnection &connection, pa_subscription_event_type_t type)
{
    // The event type packs a facility and a kind into separate bit fields. Changes of a source,
    // such as volume, are ignored; only arrivals and removals alter the list.
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
        if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE)
            dispatch(Change::inputDevices);
        return;
    }
    if (facility != PA_SUBSCRIPTION_EVENT_SERVER)
        return;
    // A default changed, or something else of the server: ask again and compare.
    auto callback = [](pa_context *, const pa_server_info *info, void *userdata) {
        if (!info)
            return;
        // userdata is this object; cancelServerQueries keeps a pending reply from reaching it
        // after teardown.
        static_cast<PulseAudioSystem *>(userdata)->onServerInfo(
            ServerDefaults{QString::fromUtf8(info->default_source_name ? info->default_source_name : ""),
                           QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "")});
    };
    // Forget the queries that have ended; keep the running ones to cancel them at teardown.
    auto ended = std::remove_if(m_serverQueries.begin(), m_serverQueries.end(), [](pa_operation *operation) {
        // The predicate releases each finished operation as it drops it, so the list holds only
        // running queries plus the one added below.
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            return false;
        pa_operation_unref(operation);
        return true;
    });
    m_serverQueries.erase(ended, m_serverQueries.end());
    // Issued without waiting, since this runs on the loop's thread; the reply comes later through
    // onServerInfo. A null operation is not stored.
    if (pa_operation *operation = pa_context_get_server_info(connection.context(), callback, this))
        m_serverQueries.push_back(operation);
}

// Runs on the loop's thread with its lock held. Example: known source a and sink b, reply source c
// and sink b: defaultInput is dispatched, defaultOutput is not. Both fire when both changed.
void PulseAudioSystem::onServerInfo(const ServerDefaults &defaults)
{
    const bool sourceChanged = defaults.sourceName != m_knownDefaults.sourceName;
    const bool sinkChanged = defaults.sinkName != m_knownDefaults.sinkName;
    m_knownDefaults = defaults;
    if (sourceChanged)
        dispatch(Change::defaultInput);
    if (sinkChanged)
        dispatch(Change::defaultOutput);
}

// Handlers are copied under m_handlersMutex and called after it is released, so a handler may add
// or remove listeners. This runs with the loop's lock held, which removeChangeListener relies on.
void PulseAudioSystem::dispatch(Change change)
{
    std::map<int, ChangeHandler> handlers;
    {
        std::lock_guard<std::mutex> guard(m_handlersMutex);
        handlers = m_handlers;
    }
    for (const auto &entry : handlers)
        entry.second(change);
}
