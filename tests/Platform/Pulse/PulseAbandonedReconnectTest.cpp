#include "Platform/Pulse/PulseAudioSystem.h"
#include "support/EventLoop.h"
#include "support/PulseDaemon.h"

#include <gtest/gtest.h>
#include <atomic>
#include <stop_token>
#include <thread>

// The daemon of this program is registered by PulseRecordStreamTest.cpp.

namespace {

PulseDaemon &daemon() { return PulseDaemonEnvironment::daemon(); }

// The server crashes and comes back hung: it takes the next connection into its queue and answers
// nothing, which holds a reconnection until libpulse gives up on it half a minute later. Asked to
// stop, the reconnection returns while the server still hangs, and it leaves nothing behind: once
// the server answers again the same audio system connects to it.
TEST(PulseAbandonedReconnectTest, AReconnectionToAServerThatHangsEndsWhenItIsStopped)
{
    PulseAudioSystem system;
    std::atomic<bool> lost = false;
    const int listener = system.addChangeListener([&](AudioSystem::Change change) {
        if (change == AudioSystem::Change::serverLost)
            lost = true;
    });
    ASSERT_TRUE(system.reconnect({}));
    ASSERT_TRUE(daemon().crash());
    ASSERT_TRUE(processEventsUntil([&] { return lost.load(); }));
    QString error;
    ASSERT_TRUE(daemon().start(&error)) << qPrintable(error);
    ASSERT_TRUE(daemon().freeze());

    std::stop_source stop;
    std::atomic<bool> returned = false;
    std::atomic<bool> connected = true;
    std::thread reconnection([&] {
        connected = system.reconnect(stop.get_token());
        returned = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return daemon().waitingClients() >= 1; }))
        << "the reconnection waits in the hung server's queue";
    EXPECT_FALSE(returned);

    stop.request_stop();
    // Well within the half minute after which libpulse itself would give up.
    EXPECT_TRUE(processEventsUntil([&] { return returned.load(); }))
        << "the reconnection went on waiting for the hung server";
    EXPECT_FALSE(connected);

    ASSERT_TRUE(daemon().thaw());
    reconnection.join();
    ASSERT_TRUE(processEventsUntil([&] { return system.reconnect({}); }));
    EXPECT_TRUE(system.inputDevices().has_value());
    system.removeChangeListener(listener);
}

} // namespace
