#include "Services/Companion/CompanionServerDeadline.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A deadline of 60 "seconds" on a manual clock: the clock moves by the test's hand, as it moves
// through a machine's sleep, while the deadline's timer keeps looking at it.
class CompanionServerDeadlineTest : public ::testing::Test
{
protected:
    static constexpr std::chrono::milliseconds lookEvery{10};

    // Until a precise timer started now has fired: the deadline's own timer, armed earlier for at
    // most lookEvery, fires before it, so the deadline has looked at the clock as it stands now.
    static void letTheDeadlineLook()
    {
        bool looked = false;
        QTimer::singleShot(lookEvery + 1ms, Qt::PreciseTimer, [&] { looked = true; });
        ASSERT_TRUE(processEventsUntil([&] { return looked; }));
    }

    bool expiresSoon()
    {
        return processEventsUntil([&] { return expired > 0; });
    }

    ManualClock clock;
    int expired = 0;
    CompanionServerDeadline deadline{clock, [this] { ++expired; }, 60s, lookEvery};
};

} // namespace

TEST_F(CompanionServerDeadlineTest, ExpiresOnceItsTimeHasPassedOnTheClock)
{
    deadline.restart();
    clock.advance(59s);
    letTheDeadlineLook();
    EXPECT_EQ(expired, 0);

    clock.advance(1s); // no real time passes: the machine slept through the rest of the window
    ASSERT_TRUE(expiresSoon());
    letTheDeadlineLook();
    EXPECT_EQ(expired, 1);
}

// Only the latest restart counts: a restart 50 s into the window keeps it open for 60 s more.
TEST_F(CompanionServerDeadlineTest, ARestartMovesTheDeadline)
{
    deadline.restart();
    clock.advance(50s);
    deadline.restart();
    clock.advance(59s);
    letTheDeadlineLook();
    EXPECT_EQ(expired, 0);

    clock.advance(1s);
    EXPECT_TRUE(expiresSoon());
}

TEST_F(CompanionServerDeadlineTest, ACancelledDeadlineNeverExpires)
{
    deadline.restart();
    deadline.cancel();
    clock.advance(1h);
    letTheDeadlineLook();
    EXPECT_EQ(expired, 0);
}
