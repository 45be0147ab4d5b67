#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>

#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

// The application's one connection to the PulseAudio server: a threaded main loop and a context
// on it. It connects to the default server, so PULSE_SERVER and XDG_RUNTIME_DIR choose the server.
// Everything that touches the context or its streams holds the main loop's lock (Lock); the
// server's callbacks run on the main loop's thread with that lock held.
class PulseConnection
{
public:
    // The shared connection; a new one is made when there is none or the last one was lost.
    // Throws Error (domain "PulseAudio", code: the server's error code) when no server answers.
    // A new connection waits for the server's answer (libpulse gives up after half a minute); once
    // a stop is requested through `stop`, it is abandoned and throws at once.
    static std::shared_ptr<PulseConnection> shared(std::stop_token stop = {});

    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Holds the main loop's lock for its lifetime (recursive; never taken on the loop's thread
    // with the intention to wait).
    class Lock
    {
    public:
        explicit Lock(const PulseConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *m_mainloop;
    };

    pa_threaded_mainloop *mainloop() const { return m_mainloop; }
    pa_context *context() const { return m_context; }

    // Ends the connection from any thread but the loop's, without a word to the server: every
    // wait on it (for the connection, for an operation) returns at once, and it is never ready
    // again. No loss is reported for it.
    void abandon();

    // Whether the context is connected and usable. Call with the lock held.
    bool isReady() const;
    // The context's last error code. Call with the lock held.
    int lastError() const;
    bool isMainloopThread() const;

    // With the lock held: waits for a signal from the loop's thread (wakeAll).
    void wait() const;
    // On the loop's thread: wakes every thread in wait().
    void wakeAll() const;

    // With the lock held, not on the loop's thread: waits until the operation ends, then releases
    // it. Returns false when the operation could not start or the connection dropped meanwhile.
    bool waitForOperation(pa_operation *operation) const;

    // Server events (facility and type bits, object index) of the facilities in mask, delivered on
    // the loop's thread with the lock held. Once removeEventListener returns, the handler is not
    // running and is never called again.
    using EventHandler = std::function<void(pa_subscription_event_type_t type, uint32_t index)>;
    int addEventListener(pa_subscription_mask_t mask, EventHandler handler);
    void removeEventListener(int token);

    // Called once, on the loop's thread with the lock held, when this connection fails or ends
    // after it was ready: the server went away, and every stream on it with it. Closing the
    // connection ourselves is no loss. Once removeLossListener returns, the handler is not running
    // and is never called again.
    using LossHandler = std::function<void()>;
    int addLossListener(LossHandler handler);
    void removeLossListener(int token);

private:
    PulseConnection();
    void connectOrThrow(std::stop_token stop);
    [[noreturn]] static void throwAbandoned();
    void updateSubscription();
    static void onContextState(pa_context *context, void *userdata);
    static void onSubscriptionEvent(pa_context *context, pa_subscription_event_type_t type,
                                    uint32_t index, void *userdata);

    struct Listener
    {
        pa_subscription_mask_t mask;
        EventHandler handler;
    };

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    // Guarded by the main loop's lock.
    std::map<int, Listener> m_listeners;
    std::map<int, LossHandler> m_lossListeners;
    int m_nextListenerToken = 1;
    unsigned m_subscribedMask = 0;
    bool m_wasReady = false;
    bool m_lossReported = false;
    bool m_abandoned = false;
};
