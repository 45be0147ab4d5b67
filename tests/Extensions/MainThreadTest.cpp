#include "Extensions/MainThread.h"
#include "support/EventLoop.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

QThread *mainThread()
{
    return QCoreApplication::instance()->thread();
}

} // namespace

TEST(RunOnMain, WorkFromAnotherThreadRunsOnTheMainThread)
{
    QObject context;
    QThread *ranOn = nullptr;
    std::thread worker([&] { runOnMain(&context, [&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, mainThread());
}

// Work queued for a context that is destroyed before its turn never runs, whether the context
// was given as a pointer or as a QPointer; a QPointer already empty queues nothing at all.
TEST(RunOnMain, WorkForAContextThatIsGoneDoesNotRun)
{
    std::atomic<int> ran{0};
    auto byPointer = std::make_unique<QObject>();
    auto byGuard = std::make_unique<QObject>();
    QPointer<QObject> guard(byGuard.get());
    std::thread worker([&] {
        runOnMain(byPointer.get(), [&] { ++ran; });
        runOnMain(guard, [&] { ++ran; });
    });
    worker.join();
    byPointer.reset();
    byGuard.reset();
    runOnMain(guard, [&] { ++ran; });

    QObject marker;
    bool drained = false;
    runOnMain(&marker, [&] { drained = true; });
    ASSERT_TRUE(processEventsUntil([&] { return drained; }));
    EXPECT_EQ(ran.load(), 0);
}

TEST(RunOnMainAndWait, ReturnsOnlyAfterTheWorkRanOnTheMainThread)
{
    QObject context;
    QThread *ranOn = nullptr;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        runOnMainAndWait(&context, [&] { ranOn = QThread::currentThread(); });
        // The work has run by the time the call returns: its result is there to read.
        EXPECT_EQ(ranOn, mainThread());
        returned = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return returned.load(); }));
    worker.join();
}

TEST(RunOnMainAndWait, RunsAtOnceOnTheContextsOwnThread)
{
    QObject context;
    bool ran = false;
    runOnMainAndWait(&context, [&] { ran = true; });
    EXPECT_TRUE(ran);
}
