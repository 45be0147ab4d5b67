#include "Services/Audio/AudioServerMonitor.h"

#include "support/EventLoop.h"
#include "support/FakeAudioSystem.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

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

    // Runs the next attempt; the pause the monitor waited before it.
    Clock::duration nextAttempt()
    {
        const std::optional<Clock::duration> pause = scheduler.nextDue();
        EXPECT_TRUE(pause);
        scheduler.advance(pause.value_or(Clock::duration::zero()));
        return pause.value_or(Clock::duration::zero());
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
    processEventsFor(20);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(scheduler.pendingCount(), 1); // one chain of attempts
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

} // namespace
