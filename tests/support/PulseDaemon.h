#pragma once

#include "support/ServiceScript.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The private PulseAudio server of scripts/services/pulse-daemon.sh, seen from a test program.
// start() launches it and points this process (and the programs it starts) at it, so that the
// application's audio code and pactl/paplay reach only this server.
//
// A test program gets one server for all its tests by registering the environment:
//     static auto *const pulse = ::testing::AddGlobalTestEnvironment(new PulseDaemonEnvironment);
// and reaches it through PulseDaemonEnvironment::daemon().
class PulseDaemon
{
public:
    PulseDaemon();
    ~PulseDaemon(); // stops the server

    bool start(QString *error = nullptr);
    void stop();
    // Ends the server at once by its process id (SIGKILL), as a crash would: its clients get no
    // word. Returns once it has ended; start() brings it back on the same socket.
    bool crash();
    // Stops the server where it stands (SIGSTOP), as a server does that hangs: its socket still
    // takes connections into its queue, but nothing is answered until thaw() (SIGCONT).
    bool freeze();
    bool thaw();
    // The connections waiting in the server's queue, not yet taken by it (ss), or -1 when that
    // cannot be read.
    int waitingClients() const;
    bool isRunning() const { return m_service.isRunning(); }
    QString server() const { return m_server; }

    // pactl against the private server; the trimmed standard output, ok false on failure.
    QString pactl(const QStringList &arguments, bool *ok = nullptr) const;
    // Loads a module and returns its index, or -1.
    int loadModule(const QString &name, const QStringList &arguments);
    bool unloadModule(int index);
    // A null sink as a speaker: returns the module index or -1.
    int addSpeaker(const QString &sinkName, int rate = 48000, int channels = 2);
    // A microphone: a null sink `<name>_feed` whose monitor is remapped to the source `name`.
    // Returns the module indexes (remap first) or an empty list.
    std::vector<int> addMicrophone(const QString &sourceName, const QString &description);
    bool setDefaultSink(const QString &sinkName);
    bool setDefaultSource(const QString &sourceName);

    // Plays a sound file into a sink and returns when it has been played.
    bool play(const QString &file, const QString &sinkName) const;

private:
    bool signalServer(int signalNumber) const;

    ServiceScript m_service{QStringLiteral("pulse-daemon.sh")};
    QString m_server;
};

// Writes 32-bit float samples as a WAV file (interleaved frames).
bool writeFloatWav(const QString &path, const std::vector<float> &interleaved, int rate, int channels);
// Reads a WAV file written by writeFloatWav or a 16-bit PCM one (as espeak-ng writes), mono only.
std::vector<float> readMonoWav(const QString &path, int *rate = nullptr);

class PulseDaemonEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
    static PulseDaemon &daemon();

private:
    static std::unique_ptr<PulseDaemon> s_daemon;
};
