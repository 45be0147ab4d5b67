#include "Platform/Pulse/PulseAudioSystem.h"
#include "Extensions/Error.h"
#include "Extensions/UserDefaults.h"
#include "Services/Audio/AudioDeviceManager.h"
#include "support/EventLoop.h"
#include "support/PulseDaemon.h"

#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The daemon of this program is registered by PulseRecordStreamTest.cpp.

namespace {
using namespace std::chrono_literals;
using Reason = AudioDeviceManager::DeviceChangeReason;

PulseDaemon &daemon() { return PulseDaemonEnvironment::daemon(); }

const AudioSystem::InputDevice *findDevice(const std::vector<AudioSystem::InputDevice> &devices, const QString &uid)
{
    auto found = std::find_if(devices.begin(), devices.end(),
                              [&](const AudioSystem::InputDevice &device) { return device.uid == uid; });
    return found == devices.end() ? nullptr : &*found;
}

// Collects the change notices, which arrive on the audio system's thread.
class ChangeRecorder
{
public:
    explicit ChangeRecorder(AudioSystem &system)
        : m_system(system),
          m_token(system.addChangeListener([this](AudioSystem::Change change) {
              std::lock_guard<std::mutex> guard(m_mutex);
              m_changes.push_back(change);
          }))
    {
    }
    ~ChangeRecorder() { m_system.removeChangeListener(m_token); }

    bool waitFor(AudioSystem::Change change)
    {
        return processEventsUntil([&] {
            std::lock_guard<std::mutex> guard(m_mutex);
            return std::count(m_changes.begin(), m_changes.end(), change) > 0;
        });
    }
    int count(AudioSystem::Change change)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return int(std::count(m_changes.begin(), m_changes.end(), change));
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_changes.clear();
    }

private:
    AudioSystem &m_system;
    std::mutex m_mutex;
    std::vector<AudioSystem::Change> m_changes;
    int m_token;
};

// Takes connections on a socket and never answers them, as a server does that hangs or is still
// starting: a client's connection attempt waits until it gives up or the socket closes.
class SilentServer
{
public:
    explicit SilentServer(const QString &path) : m_path(path.toUtf8())
    {
        ::unlink(m_path.constData()); // the socket the ended server left behind
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_path.constData(), sizeof(address.sun_path));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_listening = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                      ::listen(m_listener, 8) == 0;
    }
    ~SilentServer() { close(); }

    bool isListening() const { return m_listening; }

    // Waits until a client has connected; the connection is kept open and never answered.
    bool waitForClient()
    {
        return processEventsUntil([&] {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                m_clients.push_back(client);
            return !m_clients.empty();
        });
    }

    // Closes every connection and the socket: waiting clients fail at once.
    void close()
    {
        for (int client : m_clients)
            ::close(client);
        m_clients.clear();
        if (m_listener >= 0) {
            ::close(m_listener);
            ::unlink(m_path.constData());
        }
        m_listener = -1;
    }

private:
    QByteArray m_path;
    int m_listener = -1;
    bool m_listening = false;
    std::vector<int> m_clients;
};

// Restores the defaults of pulse-daemon.sh after a test that moves them.
struct DefaultsGuard
{
    ~DefaultsGuard()
    {
        daemon().setDefaultSink(QStringLiteral("spk"));
        daemon().setDefaultSource(QStringLiteral("mic"));
    }
};
} // namespace

TEST(PulseAudioSystemTest, listsMicrophonesButNoMonitors)
{
    const std::vector<int> usb = daemon().addMicrophone(QStringLiteral("usbmic"), QStringLiteral("USB-Microphone"));
    ASSERT_EQ(usb.size(), 2u);
    // A filter source on top of a microphone stays a microphone.
    const int filter = daemon().loadModule(QStringLiteral("module-virtual-source"),
                                           {QStringLiteral("source_name=filtered"), QStringLiteral("master=mic"),
                                            QStringLiteral("source_properties=device.description=Filtered")});
    ASSERT_GE(filter, 0);

    PulseAudioSystem system;
    const auto devices = system.inputDevices();
    ASSERT_TRUE(devices.has_value());
    for (const AudioSystem::InputDevice &device : *devices)
        EXPECT_FALSE(device.uid.endsWith(QStringLiteral(".monitor"))) << qPrintable(device.uid);

    const AudioSystem::InputDevice *mic = findDevice(*devices, QStringLiteral("mic"));
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(mic->name, QStringLiteral("Microphone"));
    EXPECT_EQ(mic->deviceClass, QStringLiteral("filter"));
    EXPECT_EQ(mic->id, PulseAudioSystem::deviceIDForSourceName(QStringLiteral("mic")));
    ASSERT_NE(findDevice(*devices, QStringLiteral("usbmic")), nullptr);
    EXPECT_EQ(findDevice(*devices, QStringLiteral("usbmic"))->name, QStringLiteral("USB-Microphone"));
    EXPECT_NE(findDevice(*devices, QStringLiteral("filtered")), nullptr);

    daemon().unloadModule(filter);
    for (int module : usb)
        daemon().unloadModule(module);
}

TEST(PulseAudioSystemTest, deviceIDsDependOnlyOnTheSourceName)
{
    // The same for every run of the application and of the server: a fixed function of the name.
    EXPECT_EQ(PulseAudioSystem::deviceIDForSourceName(QStringLiteral("mic")), 0xbc8f30e0u);
    EXPECT_NE(PulseAudioSystem::deviceIDForSourceName(QStringLiteral("mic")),
              PulseAudioSystem::deviceIDForSourceName(QStringLiteral("mic2")));
    EXPECT_NE(PulseAudioSystem::deviceIDForSourceName(QString()), 0u);
}

TEST(PulseAudioSystemTest, readsTheDefaultInputAndOutput)
{
    PulseAudioSystem system;
    EXPECT_EQ(system.defaultInputDeviceID(), PulseAudioSystem::deviceIDForSourceName(QStringLiteral("mic")));
    const auto output = system.defaultOutputDevice();
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->uid, QStringLiteral("spk"));
    EXPECT_EQ(output->name, QStringLiteral("Speakers"));
    EXPECT_EQ(output->sampleRate, 48000.0);
    EXPECT_EQ(output->channels, 2);
}

TEST(PulseAudioSystemTest, reportsSourceAndDefaultChanges)
{
    DefaultsGuard restore;
    PulseAudioSystem system;
    ChangeRecorder changes(system);

    const std::vector<int> usb = daemon().addMicrophone(QStringLiteral("usbmic"), QStringLiteral("USB-Microphone"));
    ASSERT_EQ(usb.size(), 2u);
    EXPECT_TRUE(changes.waitFor(AudioSystem::Change::inputDevices));

    // A default shows only as a server change; the backend asks again and compares.
    ASSERT_TRUE(daemon().setDefaultSource(QStringLiteral("usbmic")));
    EXPECT_TRUE(changes.waitFor(AudioSystem::Change::defaultInput));
    EXPECT_EQ(system.defaultInputDeviceID(), PulseAudioSystem::deviceIDForSourceName(QStringLiteral("usbmic")));
    EXPECT_EQ(changes.count(AudioSystem::Change::defaultOutput), 0);

    const int speaker = daemon().addSpeaker(QStringLiteral("headphones"));
    ASSERT_GE(speaker, 0);
    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("headphones")));
    EXPECT_TRUE(changes.waitFor(AudioSystem::Change::defaultOutput));
    EXPECT_EQ(system.defaultOutputDevice()->uid, QStringLiteral("headphones"));

    // Setting the same default again is no change. The microphone's default set back afterwards is
    // noticed after it (the server answers in order); a question of ours then waits until the
    // answer that told of it has been handed out whole.
    changes.clear();
    ASSERT_TRUE(daemon().setDefaultSink(QStringLiteral("headphones")));
    ASSERT_TRUE(daemon().setDefaultSource(QStringLiteral("mic")));
    EXPECT_TRUE(changes.waitFor(AudioSystem::Change::defaultInput));
    const std::optional<AudioSystem::OutputDevice> output = system.defaultOutputDevice();
    EXPECT_EQ(output ? output->uid : QString(), QStringLiteral("headphones"));
    EXPECT_EQ(changes.count(AudioSystem::Change::defaultOutput), 0);

    daemon().setDefaultSink(QStringLiteral("spk"));
    daemon().unloadModule(speaker);
    for (int module : usb)
        daemon().unloadModule(module);
}

TEST(PulseAudioSystemTest, managerFollowsTheChosenMicrophoneThroughUnplugAndReplug)
{
    DefaultsGuard restore;
    userDefaults()->remove(QLatin1String(AudioDeviceManager::selectedInputDeviceIDKey));
    std::vector<int> usb = daemon().addMicrophone(QStringLiteral("usbmic"), QStringLiteral("USB-Microphone"));
    ASSERT_EQ(usb.size(), 2u);

    auto system = std::make_shared<PulseAudioSystem>();
    AudioDeviceManager manager(system, 50ms);
    std::vector<std::pair<std::optional<uint32_t>, Reason>> reports;
    manager.setOnDeviceChanged([&](std::optional<uint32_t> id, Reason reason) { reports.emplace_back(id, reason); });

    const uint32_t mic = PulseAudioSystem::deviceIDForSourceName(QStringLiteral("mic"));
    const uint32_t usbmic = PulseAudioSystem::deviceIDForSourceName(QStringLiteral("usbmic"));
    EXPECT_EQ(manager.resolvedSelectedDeviceID(), mic);
    manager.setSelectedDeviceID(usbmic);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, Reason::selectionChanged);

    // Unplugged: the default microphone takes over after the debounce.
    for (int module : usb)
        daemon().unloadModule(module);
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports[1].first, mic);
    EXPECT_EQ(reports[1].second, Reason::topologyChanged);
    EXPECT_EQ(manager.selectedDeviceID(), usbmic);

    // Plugged in again, under a new server index but the same name: the same id, the choice again.
    usb = daemon().addMicrophone(QStringLiteral("usbmic"), QStringLiteral("USB-Microphone"));
    ASSERT_EQ(usb.size(), 2u);
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports[2].first, usbmic);
    EXPECT_EQ(reports[2].second, Reason::topologyChanged);

    // With the system default chosen, a new default input is reported as such.
    manager.setSelectedDeviceID(std::nullopt);
    reports.clear();
    ASSERT_TRUE(daemon().setDefaultSource(QStringLiteral("usbmic")));
    ASSERT_TRUE(processEventsUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports[0].first, usbmic);
    EXPECT_EQ(reports[0].second, Reason::defaultChanged);

    // A new microphone that changes nothing in effect reports nothing: the next report is that of
    // the default microphone set back afterwards, whose notice comes after the new microphone's.
    reports.clear();
    const std::vector<int> other = daemon().addMicrophone(QStringLiteral("spare"), QStringLiteral("Spare"));
    ASSERT_TRUE(processEventsUntil([&] { return manager.inputDevices().size() == 3; }));
    EXPECT_TRUE(daemon().setDefaultSource(QStringLiteral("mic")));
    EXPECT_TRUE(processEventsUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, (std::vector<std::pair<std::optional<uint32_t>, Reason>>{{mic, Reason::defaultChanged}}));

    for (int module : other)
        daemon().unloadModule(module);
    for (int module : usb)
        daemon().unloadModule(module);
}

TEST(PulseAudioSystemTest, idsSurviveARestartOfTheServer)
{
    PulseAudioSystem system;
    const auto before = system.inputDevices();
    ASSERT_TRUE(before.has_value());

    daemon().stop();
    ASSERT_TRUE(processEventsUntil([&] { return !system.inputDevices().has_value(); }));
    QString error;
    ASSERT_TRUE(daemon().start(&error)) << qPrintable(error);

    // The same backend reconnects and lists the same microphones under the same ids.
    std::optional<std::vector<AudioSystem::InputDevice>> after;
    ASSERT_TRUE(processEventsUntil([&] {
        after = system.inputDevices();
        return after.has_value();
    }));
    EXPECT_EQ(*after, *before);
}

// The server crashes and comes back: the loss is reported once, connecting fails while it is away
// and succeeds once it answers, and its change notices come again.
TEST(PulseAudioSystemTest, reportsTheLossOfTheServerAndReconnectsWhenItIsBack)
{
    PulseAudioSystem system;
    ChangeRecorder changes(system);
    ASSERT_TRUE(system.reconnect({}));

    ASSERT_TRUE(daemon().crash());
    EXPECT_TRUE(changes.waitFor(AudioSystem::Change::serverLost));
    EXPECT_FALSE(system.reconnect({}));
    EXPECT_FALSE(system.inputDevices().has_value());
    EXPECT_FALSE(system.defaultOutputDevice().has_value());

    QString error;
    ASSERT_TRUE(daemon().start(&error)) << qPrintable(error);
    ASSERT_TRUE(processEventsUntil([&] { return system.reconnect({}); }));
    EXPECT_EQ(changes.count(AudioSystem::Change::serverLost), 1);
    const std::vector<int> usb = daemon().addMicrophone(QStringLiteral("usbmic"), QStringLiteral("USB-Microphone"));
    ASSERT_EQ(usb.size(), 2u);
    EXPECT_TRUE(changes.waitFor(AudioSystem::Change::inputDevices));
    for (int module : usb)
        daemon().unloadModule(module);
}

// A reconnection that waits for a server that does not answer, on a worker, holds up none of the
// calls that the main thread makes meanwhile: they read the server as not there.
TEST(PulseAudioSystemTest, callsWhileAReconnectionWaitsForTheServerDoNotWaitForIt)
{
    PulseAudioSystem system;
    ChangeRecorder changes(system);
    ASSERT_TRUE(system.reconnect({}));
    ASSERT_TRUE(daemon().crash());
    ASSERT_TRUE(changes.waitFor(AudioSystem::Change::serverLost));

    SilentServer silent(daemon().server().section(QLatin1Char(':'), 1));
    ASSERT_TRUE(silent.isListening());
    std::atomic<bool> reconnectReturned = false;
    std::thread reconnection([&] {
        EXPECT_FALSE(system.reconnect({}));
        reconnectReturned = true;
    });
    ASSERT_TRUE(silent.waitForClient()); // the reconnection waits for an answer
    EXPECT_FALSE(system.inputDevices().has_value());
    EXPECT_FALSE(system.defaultInputDeviceID().has_value());
    EXPECT_FALSE(system.defaultOutputDevice().has_value());
    EXPECT_THROW(system.openOutputCapture(AudioSystem::OutputDevice{QStringLiteral("spk"), {}, 48000, 2},
                                          QStringLiteral("Pallwyn-Test"), [](const float *, size_t) {}),
                 Error);
    const int token = system.addChangeListener([](AudioSystem::Change) {});
    system.removeChangeListener(token);
    EXPECT_FALSE(reconnectReturned) << "a call waited for the reconnection";

    silent.close();
    reconnection.join();
    QString error;
    ASSERT_TRUE(daemon().start(&error)) << qPrintable(error);
    ASSERT_TRUE(processEventsUntil([&] { return system.reconnect({}); }));
    EXPECT_TRUE(system.inputDevices().has_value());
}
