#include "App/QuitSignals.h"

#include "support/EventLoop.h"

#include <QList>
#include <csignal>
#include <gtest/gtest.h>

// SIGTERM, SIGHUP and SIGINT reach the main thread as requests to quit, in the order they came;
// once the handler is gone, late signals are ignored instead of ending the process.
TEST(QuitSignalsTest, SignalsBecomeQuitRequestsOnTheMainThreadAndAreIgnoredAfterwards)
{
    QList<int> received;
    {
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, [&](int number) { received.append(number); });
        for (int number : {SIGHUP, SIGTERM, SIGINT})
            ASSERT_EQ(std::raise(number), 0);
        EXPECT_TRUE(received.isEmpty()) << "nothing happens inside the signal handler";
        ASSERT_TRUE(processEventsUntil([&] { return received.size() == 3; }));
    }
    EXPECT_EQ(received, (QList<int>{SIGHUP, SIGTERM, SIGINT}));
    for (int number : {SIGHUP, SIGTERM, SIGINT})
        ASSERT_EQ(std::raise(number), 0) << "still alive";
}
