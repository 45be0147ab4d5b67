#include "Services/Audio/AudioServerMonitor.h"

#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>
#include <thread>

namespace {
using namespace std::chrono_literals;

class AudioServerMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&monitor, &AudioServerMonitor::serverLost, [this] { ++lost; });
        QObject::connect(&monitor, &AudioServerMonitor::serverReturned, [this] { ++returned; });
    }

    // The server goes away; returns once the monitor has taken the notice in.
    void loseServer()
    {
        const int before = lost;
        audio->loseServer();
        ASSERT_TRUE(processEventsUntil([&] { return lost > before; }));
    }

    // Starts the next attempt; the pause the monitor waited before it.
    Clock::duration startAttempt()
    {
        const std::optional<Clock::duration> pause = scheduler.nextDue();
        EXPECT_TRUE(pause);
        scheduler.advance(pause.value_or(Clock::duration::zero()));
        return pause.value_or(Clock::duration::zero());
    }

    bool attemptAnswered()
    {
        return processEventsUntil([&] { return !monitor.isAttemptRunning(); });
    }

    // Runs the next attempt to its end; the pause the monitor waited before it.
    Clock::duration nextAttempt()
    {
        const Clock::duration pause = startAttempt();
        EXPECT_TRUE(attemptAnswered());
        return pause;
    }

    // Starts the next attempt and holds it in reconnect() until the audio system is released.
    void startHeldAttempt()
    {
        audio->holdReconnects();
        startAttempt();
        ASSERT_TRUE(processEventsUntil([&] { return audio->runningReconnects() == 1; }));
    }

    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    ManualScheduler scheduler;
    AudioServerMonitor monitor{audio, scheduler};
    int lost = 0;
    int returned = 0;
};

// While the server stays away the monitor keeps trying, the pause growing from well under a second
// to a few seconds and no further.
TEST_F(AudioServerMonitorTest, TriesAgainWithAGrowingPauseUntilTheServerIsBack)
{
    loseServer();
    EXPECT_TRUE(monitor.isServerLost());
    std::vector<Clock::duration> pauses;
    for (int attempt = 0; attempt < 12; ++attempt)
        pauses.push_back(nextAttempt());
    EXPECT_EQ(audio->reconnectAttempts(), 12);
    EXPECT_LT(pauses.front(), 1s);
    EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
    EXPECT_GT(pauses[4], pauses.front());
    EXPECT_LE(pauses.back(), 5s);
    EXPECT_EQ(pauses.back(), pauses[pauses.size() - 2]); // no longer growing
    EXPECT_EQ(returned, 0);

    audio->restoreServer();
    nextAttempt();
    EXPECT_EQ(returned, 1);
    EXPECT_FALSE(monitor.isServerLost());
    EXPECT_EQ(scheduler.pendingCount(), 0); // nothing more is tried

    // A later loss starts again from the short pause.
    loseServer();
    EXPECT_EQ(nextAttempt(), pauses.front());
    EXPECT_EQ(lost, 2);
}

TEST_F(AudioServerMonitorTest, OneLossIsReportedOnceAndOtherNoticesAreNotLosses)
{
    audio->sendChange(AudioSystem::Change::inputDevices);
    audio->sendChange(AudioSystem::Change::defaultOutput);
    loseServer();
    audio->sendChange(AudioSystem::Change::serverLost);
    ASSERT_TRUE(processPostedEvents()); // the second notice has been handed over
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(scheduler.pendingCount(), 1); // one chain of attempts
}

// An attempt against a server that does not answer yet leaves the main thread to its work; its
// result still arrives, and no other attempt starts meanwhile.
TEST_F(AudioServerMonitorTest, AnAttemptThatWaitsForTheServerLeavesTheMainThreadFree)
{
    loseServer();
    audio->restoreServer();
    startHeldAttempt();
    int attemptsRunningWhenTheCallRan = -1;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { attemptsRunningWhenTheCallRan = audio->runningReconnects(); },
        Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return attemptsRunningWhenTheCallRan >= 0; }));
    EXPECT_EQ(attemptsRunningWhenTheCallRan, 1);
    EXPECT_TRUE(monitor.isServerLost());
    scheduler.advance(1min);
    EXPECT_EQ(audio->reconnectAttempts(), 1);

    audio->releaseReconnects();
    ASSERT_TRUE(processEventsUntil([&] { return returned == 1; }));
    EXPECT_FALSE(monitor.isServerLost());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// A connection that ends while its attempt still reports success was no return: the monitor
// tries again instead of saying that the server is back.
TEST_F(AudioServerMonitorTest, ALossDuringTheAttemptIsNotTakenForTheReturn)
{
    loseServer();
    audio->restoreServer();
    startHeldAttempt(); // its answer is "connected"
    audio->loseServer();
    ASSERT_TRUE(processPostedEvents());
    audio->releaseReconnects();
    ASSERT_TRUE(attemptAnswered());
    EXPECT_EQ(returned, 0);
    EXPECT_TRUE(monitor.isServerLost());
    EXPECT_EQ(lost, 1);

    audio->restoreServer();
    nextAttempt();
    EXPECT_EQ(returned, 1);
    EXPECT_FALSE(monitor.isServerLost());
}

TEST(AudioServerMonitorGone, NoAttemptOutlivesTheMonitor)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    ManualScheduler scheduler;
    {
        AudioServerMonitor monitor(audio, scheduler);
        audio->loseServer();
        ASSERT_TRUE(processEventsUntil([&] { return monitor.isServerLost(); }));
    }
    EXPECT_EQ(audio->changeListenerCount(), 0u);
    scheduler.advance(1min);
    EXPECT_EQ(audio->reconnectAttempts(), 0);
}

// A monitor after a loss, its attempt held in reconnect(), where it would answer "connected";
// `returned` counts the returns it reports.
std::unique_ptr<AudioServerMonitor> monitorWithAHeldAttempt(const std::shared_ptr<FakeAudioSystem> &audio,
                                                            ManualScheduler &scheduler, int &returned)
{
    auto monitor = std::make_unique<AudioServerMonitor>(audio, scheduler);
    QObject::connect(monitor.get(), &AudioServerMonitor::serverReturned, [&returned] { ++returned; });
    audio->loseServer();
    EXPECT_TRUE(processEventsUntil([&] { return monitor->isServerLost(); }));
    audio->restoreServer();
    audio->holdReconnects();
    scheduler.advance(1min);
    EXPECT_TRUE(processEventsUntil([&] { return audio->runningReconnects() == 1; }));
    return monitor;
}

// A monitor that goes while its attempt waits for the server waits for that attempt; its result
// reaches no one.
TEST(AudioServerMonitorGone, TheAttemptUnderWayEndsBeforeTheMonitorIsGone)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    ManualScheduler scheduler;
    int returned = 0;
    auto monitor = monitorWithAHeldAttempt(audio, scheduler, returned);

    // Released once the monitor has begun to go (its first step lets go of the change notices).
    std::thread releaser([&] {
        while (audio->changeListenerCount() > 0)
            std::this_thread::yield();
        audio->releaseReconnects();
    });
    monitor.reset();
    EXPECT_EQ(audio->runningReconnects(), 0);
    releaser.join();
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(returned, 0);
}

// The program quits while an attempt waits for a server that never answers: the monitor's end
// abandons that attempt instead of waiting until the audio system gives up on the server.
TEST(AudioServerMonitorGone, ItsEndAbandonsAnAttemptThatWaitsForTheServer)
{
    auto audio = std::make_shared<FakeAudioSystem>();
    ManualScheduler scheduler;
    int returned = 0;
    auto monitor = monitorWithAHeldAttempt(audio, scheduler, returned); // nothing releases it

    monitor.reset();
    EXPECT_EQ(audio->runningReconnects(), 0);
    EXPECT_EQ(audio->abandonedReconnects(), 1) << "the monitor's end waited for the attempt to give up";
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(returned, 0);
    audio->releaseReconnects();
}

} // namespace
