#pragma once

#include "Platform/AudioSystem.h"
#include "Platform/Pulse/PulseConnection.h"

#include <map>
#include <mutex>

// The audio system on a PulseAudio server. Microphones are the server's sources except the monitors
// of its sinks (those are the computer's own sound); filter and remapped sources stay, since they
// are microphones to their users. The computer's sound is the default sink, captured through its
// monitor source. Change notices come from a SOURCE and SERVER subscription; a change of a default
// shows only as a server change, so the server is asked again and its defaults compared. The end of
// the connection is reported as serverLost; the next use (or reconnect()) connects anew.
//
// One thread connects at a time, and no lock that the other calls take is held while it waits for
// the server: a reconnect() on a worker leaves the main thread's calls free. A call other than
// reconnect() that finds a connection attempt under way on another thread does not wait for it and
// reads the server as not there.
class PulseAudioSystem : public AudioSystem
{
public:
    // Connects when first used; without a server the lists read as unreadable and nothing throws.
    PulseAudioSystem();
    ~PulseAudioSystem() override;

    // A 32-bit id derived from a source name, the same across restarts of the server and of the
    // application (never 0).
    static uint32_t deviceIDForSourceName(const QString &sourceName);

    std::optional<std::vector<InputDevice>> inputDevices() override;
    std::optional<uint32_t> defaultInputDeviceID() override;
    std::optional<OutputDevice> defaultOutputDevice() override;
    bool reconnect(std::stop_token stop) override;
    int addChangeListener(ChangeHandler handler) override;
    void removeChangeListener(int token) override;
    std::unique_ptr<OutputCapture> openOutputCapture(const OutputDevice &device, const QString &streamName,
                                                     OutputBlockHandler onBlock) override;
    std::unique_ptr<AudioConverter> makeConverter(const PcmFormat &from, const PcmFormat &to) override;

private:
    struct ServerDefaults
    {
        QString sourceName;
        QString sinkName;
    };

    enum class OtherAttempt { waitForIt, readAsNoServer };

    // The live connection (a new one after the server was lost), or null without a server.
    std::shared_ptr<PulseConnection> connection(OtherAttempt otherAttempt = OtherAttempt::readAsNoServer,
                                                std::stop_token stop = {});
    // The connection made last, while it is ready; null otherwise. Never waits for the server.
    std::shared_ptr<PulseConnection> liveConnection();
    // With m_connectMutex held: connects, then takes the new connection in. A stop requested
    // before it is taken in abandons it.
    std::shared_ptr<PulseConnection> connectAnew(std::stop_token stop);
    // With m_mutex held: lets the connection go with its listeners and running queries.
    void dropConnection();
    std::optional<ServerDefaults> readServerDefaults(PulseConnection &connection);
    void onServerEvent(PulseConnection &connection, pa_subscription_event_type_t type);
    void onServerInfo(const ServerDefaults &defaults);
    void dispatch(Change change);
    void cancelServerQueries();

    // Held for the whole of a connection attempt, so that one thread connects at a time; taken
    // before m_mutex, never while m_mutex is held.
    std::mutex m_connectMutex;
    bool m_unreachableReported = false; // under m_connectMutex: a failed connection was logged since the last success

    // Never taken on the loop's thread, so it and the loop's lock cannot wait on each other; held
    // only briefly, never while waiting for the server.
    std::mutex m_mutex;
    std::shared_ptr<PulseConnection> m_connection;
    int m_eventToken = 0;
    int m_lossToken = 0;

    std::mutex m_handlersMutex; // taken alone, never while waiting for anything
    std::map<int, ChangeHandler> m_handlers;
    int m_nextToken = 1;

    // Touched under the loop's lock only.
    ServerDefaults m_knownDefaults;
    std::vector<pa_operation *> m_serverQueries;
};
