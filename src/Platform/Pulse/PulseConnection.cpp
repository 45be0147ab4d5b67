/*
 * Wraps a libpulse threaded main loop and one context. The loop runs on its own thread, while
 * other threads take Lock, start an operation and wait on the loop's condition until state or
 * reply callbacks call wakeAll. shared() hands every caller one process-wide connection while it
 * is ready and builds a fresh one otherwise. Subscription events and the loss of an established
 * connection go to token-keyed listeners from the loop's thread with the lock held. abandon() lets
 * a stop end any wait at once.
 */
#include "Platform/Pulse/PulseConnection.h"

#include "Extensions/Error.h"

#include <QLoggingCategory>
#include <mutex>

#include <pulse/error.h>
#include <pulse/operation.h>

namespace {
Q_LOGGING_CATEGORY(lcPulse, "com.pallwyn.app.PulseConnection")

const QString kDomain = QStringLiteral("PulseAudio");

// Held through a whole connection attempt, so concurrent callers of shared() wait for one attempt
// instead of starting several.
std::mutex sharedMutex;
// Weak, so the connection ends with its last user and the next shared() builds a new one.
std::weak_ptr<PulseConnection> sharedConnection;
} // namespace

// A connection that is no longer ready is replaced, not repaired; its holders keep the old object.
// If connectOrThrow throws, the shared_ptr destroys the half-built connection.
std::shared_ptr<PulseConnection> PulseConnection::shared(std::stop_token stop)
{
    std::lock_guard<std::mutex> guard(sharedMutex);
    if (auto existing = sharedConnection.lock()) {
        Lock lock(*existing);
        if (existing->isReady())
            return existing;
    }
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    connection->connectOrThrow(stop);
    sharedConnection = connection;
    return connection;
}

PulseConnection::PulseConnection()
{
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        throw Error(kDomain, PA_ERR_INTERNAL, QStringLiteral("Cannot create the audio main loop"));
}

// Callbacks are unhooked under the lock before disconnecting, so nothing reaches this object
// during destruction. The loop is stopped with the lock released, since stopping joins the loop's
// thread, and the context is released after that.
PulseConnection::~PulseConnection()
{
    if (m_context) {
        {
            Lock lock(*this);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
    }
    pa_threaded_mainloop_stop(m_mainloop);
    if (m_context)
        pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseConnection::connectOrThrow(std::stop_token stop)
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Pallwyn");
    if (!m_context)
        throw Error(kDomain, PA_ERR_INTERNAL, QStringLiteral("Cannot create the audio context"));
    // Set before the loop starts, so no state change is missed.
    pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
    pa_context_set_subscribe_callback(m_context, &PulseConnection::onSubscriptionEvent, this);

    if (pa_threaded_mainloop_start(m_mainloop) < 0)
        throw Error(kDomain, PA_ERR_INTERNAL, QStringLiteral("Cannot start the audio main loop"));

    // A server that accepts and then hangs holds the wait below until libpulse gives up; a stop
    // ends it sooner. The callback needs the lock, which the wait lets go of.
    const std::stop_callback abandonOnStop(stop, [this] { abandon(); });
    // Taken after the stop callback is registered: a stop already requested runs abandon() inside
    // that callback's constructor, and abandon() takes this lock itself.
    Lock lock(*this);
    if (stop.stop_requested())
        throwAbandoned();
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        const int code = pa_context_errno(m_context);
        throw Error(kDomain, code,
                    QStringLiteral("Cannot connect to the audio server: %1").arg(QString::fromUtf8(pa_strerror(code))));
    }
    // wait() releases the lock until onContextState wakes it. Each pass rereads the state and ends
    // on READY, on a failed or terminated state, or on abandonment.
    for (;;) {
        if (m_abandoned)
            throwAbandoned();
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            // The caller reports the thrown error; a reconnection that waits for the server tries
            // this every few seconds.
            const int code = pa_context_errno(m_context);
            qCDebug(lcPulse) << "Connection to the audio server failed:" << pa_strerror(code);
            throw Error(kDomain, code,
                        QStringLiteral("Cannot connect to the audio server: %1").arg(QString::fromUtf8(pa_strerror(code))));
        }
        wait();
    }
}

void PulseConnection::throwAbandoned()
{
    throw Error(kDomain, PA_ERR_CONNECTIONTERMINATED,
                QStringLiteral("The connection to the audio server was abandoned before the server answered"));
}

// Setting m_abandoned makes isReady() false, which ends waitForOperation's loop and makes
// connectOrThrow throw.
void PulseConnection::abandon()
{
    Lock lock(*this);
    m_abandoned = true;
    // Closes the socket: the context ends at once, and its state change wakes every waiter.
    if (m_context)
        pa_context_disconnect(m_context);
    wakeAll();
}

PulseConnection::Lock::Lock(const PulseConnection &connection)
    : m_mainloop(connection.m_mainloop)
{
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

// Reads context state that the loop's thread changes, so callers hold the lock.
bool PulseConnection::isReady() const
{
    return m_context && !m_abandoned && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

int PulseConnection::lastError() const
{
    return m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONTERMINATED;
}

bool PulseConnection::isMainloopThread() const
{
    return pa_threaded_mainloop_in_thread(m_mainloop) != 0;
}

void PulseConnection::wait() const
{
    pa_threaded_mainloop_wait(m_mainloop);
}

void PulseConnection::wakeAll() const
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

// Call with the lock held; the operation's reference is released in every non-null case. Waiting
// stops once the connection is not ready, as an operation may never finish on a dead context. Only
// an operation that reached DONE gives true.
bool PulseConnection::waitForOperation(pa_operation *operation) const
{
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && isReady())
        wait();
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

int PulseConnection::addEventListener(pa_subscription_mask_t mask, EventHandler handler)
{
    Lock lock(*this);
    const int token = m_nextListenerToken++;
    m_listeners.emplace(token, Listener{mask, std::move(handler)});
    updateSubscription();
    return token;
}

void PulseConnection::removeEventListener(int token)
{
    // Events are delivered with the lock held, so once we hold it no handler runs.
    Lock lock(*this);
    m_listeners.erase(token);
    updateSubscription();
}

int PulseConnection::addLossListener(LossHandler handler)
{
    Lock lock(*this);
    const int token = m_nextListenerToken++;
    m_lossListeners.emplace(token, std::move(handler));
    return token;
}

void PulseConnection::removeLossListener(int token)
{
    // Losses are reported with the lock held, so once we hold it no handler runs.
    Lock lock(*this);
    m_lossListeners.erase(token);
}

// The server gets the union of all listeners' masks, e.g. SOURCE and SOURCE|SERVER give
// SOURCE|SERVER, and 0 once the last is removed. Nothing is sent when it is unchanged. While not
// ready, m_subscribedMask is left alone, so a later call sends it.
void PulseConnection::updateSubscription()
{
    unsigned mask = 0;
    for (const auto &entry : m_listeners)
        mask |= entry.second.mask;
    if (mask == m_subscribedMask || !isReady())
        return;
    m_subscribedMask = mask;
    if (pa_operation *operation = pa_context_subscribe(m_context, pa_subscription_mask_t(mask), nullptr, nullptr))
        pa_operation_unref(operation);
}

// Runs on the loop's thread with the lock held, and every state change wakes the waiters first. A
// loss is reported only for a connection that was once ready, at most once even if both FAILED and
// TERMINATED follow, and never after abandon().
void PulseConnection::onContextState(pa_context *context, void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    self->wakeAll();
    if (state == PA_CONTEXT_READY)
        self->m_wasReady = true;
    if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
        return;
    if (!self->m_wasReady || self->m_lossReported || self->m_abandoned)
        return; // a connection attempt that failed, or one given up on: its caller hears of it
    qCWarning(lcPulse) << "Connection to the audio server ended:" << pa_strerror(pa_context_errno(context));
    self->m_lossReported = true;
    // A copy, so that a handler may add or remove listeners.
    const auto listeners = self->m_lossListeners;
    for (const auto &entry : listeners)
        entry.second();
}

// The facility number becomes its mask bit, e.g. a source event (facility 1) gives 0x2,
// PA_SUBSCRIPTION_MASK_SOURCE. Each listener hears only the facilities it asked for.
void PulseConnection::onSubscriptionEvent(pa_context *, pa_subscription_event_type_t type, uint32_t index,
                                          void *userdata)
{
    auto *self = static_cast<PulseConnection *>(userdata);
    const unsigned facilityBit = 1u << (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
    // A copy, so that a handler may add or remove listeners.
    const auto listeners = self->m_listeners;
    for (const auto &entry : listeners)
        if (entry.second.mask & facilityBit)
            entry.second.handler(type, index);
}
