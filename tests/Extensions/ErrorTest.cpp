#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/UserDefaults.h"
#include "support/EventLoop.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

TEST(Error, CarriesDomainCodeAndText)
{
    try {
        throw Error("AppleSpeechMicTranscriber", 3, "No speech assets");
    } catch (const std::exception &caught) {
        auto &error = dynamic_cast<const Error &>(caught);
        EXPECT_EQ(error.domain(), "AppleSpeechMicTranscriber");
        EXPECT_EQ(error.code(), 3);
        EXPECT_EQ(error.localizedDescription(), "No speech assets");
        EXPECT_STREQ(caught.what(), "No speech assets");
    }
}

TEST(RunOnMain, WorkFromAnotherThreadRunsOnTheMainThread)
{
    QObject context;
    QThread *ranOn = nullptr;
    std::thread worker([&] { runOnMain(&context, [&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(UserDefaults, AreKeptInThePrivateTestFolder)
{
    userDefaults()->setValue("layoutMode", "vertical");
    EXPECT_EQ(userDefaults()->value("layoutMode").toString(), "vertical");
    EXPECT_TRUE(userDefaults()->fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}
