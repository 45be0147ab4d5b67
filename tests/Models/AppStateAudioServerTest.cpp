#include "Extensions/InterfaceTranslator.h"
#include "Services/Audio/AudioServerMonitor.h"
#include "Services/Audio/SystemAudioCapture.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString serverLost = QStringLiteral("Audio server unavailable. Transcription paused, reconnecting...");

QStringList chunkTexts(const AppStateHarness &app)
{
    QStringList texts;
    for (const QVariantMap &line : app.logLines())
        if (line.value(QStringLiteral("type")) == QStringLiteral("transcription_chunk"))
            texts.append(line.value(QStringLiteral("text")).toString());
    return texts;
}

// No reconnection attempt runs (on the monitor's thread): the one under way, if any, has been
// answered.
bool attemptAnswered(AppStateHarness &app)
{
    return app.waitFor([&] { return !app->audioServerMonitor()->isAttemptRunning(); });
}

// Runs the clock on by span. Each reconnection attempt that falls due on the way is answered
// before the clock goes further, as it would be in real time.
void advanceThroughAttempts(AppStateHarness &app, Clock::duration span)
{
    const Clock::time_point end = app.scheduler.clock().now() + span;
    for (;;) {
        ASSERT_TRUE(attemptAnswered(app));
        const std::optional<Clock::duration> next = app.scheduler.nextDue();
        const Clock::time_point now = app.scheduler.clock().now();
        if (!next || now + *next > end) {
            app.scheduler.advance(end - now);
            return;
        }
        app.scheduler.advance(*next);
    }
}

class AppStateAudioServer : public ::testing::Test
{
protected:
    void SetUp() override { app.loadModel(); }

    // The server goes away while a session records; returns once the banner says so.
    void loseServer()
    {
        app.audio->loseServer();
        ASSERT_TRUE(app.waitFor([&] { return app->sessionError() == serverLost; })) << app->sessionError().toStdString();
    }

    // The server answers again; returns once the microphone streams again.
    void restoreServer()
    {
        const int transcribers = app.transcribersMade();
        app.audio->restoreServer();
        advanceThroughAttempts(app, 5s); // the next attempt, and the pause for system audio after it
        ASSERT_TRUE(app.waitFor([&] { return app.transcribersMade() > transcribers; }));
    }

    AppStateHarness app;
};

// Each source the mode records stops with the server and starts again on its return, in the same
// session; what was heard before is in the log, and the session goes on meanwhile.
TEST(AppStateAudioServerModes, TheSourcesOfEachModeStopWithTheServerAndGoOnWhenItIsBack)
{
    struct Case
    {
        AudioCaptureMode mode;
        bool microphone;
        bool systemAudio;
    };
    for (const Case &c : {Case{AudioCaptureMode::micOnly, true, false}, Case{AudioCaptureMode::deviceOnly, false, true},
                          Case{AudioCaptureMode::both, true, true}}) {
        SCOPED_TRACE(rawValue(c.mode).toStdString());
        AppStateHarness app;
        app.loadModel();
        app->setAudioCaptureMode(c.mode);
        app.startSession();
        if (c.microphone) {
            app.speak(QStringLiteral("before the restart"));
            app.transcriber()->partial(QStringLiteral("half a sentence"));
        }

        app.audio->loseServer();
        ASSERT_TRUE(app.waitFor([&] { return app->sessionError() == serverLost; })) << app->sessionError().toStdString();
        EXPECT_FALSE(app->transcriptionService()->isTranscribing());
        EXPECT_FALSE(app->systemAudioCapture()->isCapturing());
        if (c.microphone) // nothing heard is lost
            EXPECT_EQ(chunkTexts(app), (QStringList{"before the restart", "half a sentence"}));
        advanceThroughAttempts(app, 10s);
        EXPECT_TRUE(app->isRecording());
        EXPECT_DOUBLE_EQ(app->elapsedTime(), 10); // the tick runs on
        EXPECT_EQ(app->sessionError(), serverLost);
        EXPECT_GE(app.audio->reconnectAttempts(), 3);

        const int transcribers = app.transcribersMade();
        const int captures = app.audio->openOutputCaptureCount();
        app.audio->restoreServer();
        advanceThroughAttempts(app, 5s);
        ASSERT_TRUE(app.waitFor([&] {
            return app->transcriptionService()->isTranscribing() &&
                   app.transcribersMade() == transcribers + int(c.microphone);
        }));
        EXPECT_TRUE(app->sessionError().isNull()) << app->sessionError().toStdString();
        EXPECT_EQ(app.audio->openOutputCaptureCount(), captures + int(c.systemAudio));
        EXPECT_EQ(app->systemAudioCapture()->isCapturing(), c.systemAudio);
        if (c.systemAudio) {
            EXPECT_EQ(app->transcriptionService()->systemAudioCapture(), app->systemAudioCapture());
            EXPECT_TRUE(app.audio->pushBlock(std::vector<float>(1600, 0.1f)));
            EXPECT_EQ(app->systemAudioCapture()->sampleCount(), 1600);
        }
        if (c.microphone) {
            app.speak(QStringLiteral("after the restart"));
            EXPECT_EQ(chunkTexts(app).last(), "after the restart");
        }
        EXPECT_EQ(app.logTypes().count(QStringLiteral("session_start")), 1);
        EXPECT_FALSE(app.logTypes().contains(QStringLiteral("session_end")));
    }
}

// Without a session the loss shows nothing; a session started meanwhile records (the timer, notes)
// with the banner up, and its sources start when the server is back.
TEST_F(AppStateAudioServer, ASessionStartedWhileTheServerIsGoneStartsItsSourcesOnItsReturn)
{
    app->setAudioCaptureMode(AudioCaptureMode::both);
    app.audio->loseServer();
    ASSERT_TRUE(app.waitFor([&] { return app.scheduler.pendingCount() == 1; })); // the first attempt waits
    EXPECT_TRUE(app->sessionError().isNull());

    app.startSession();
    EXPECT_TRUE(app->isRecording());
    EXPECT_EQ(app->sessionError(), serverLost);
    EXPECT_EQ(app.transcribersMade(), 0);
    EXPECT_EQ(app.audio->openOutputCaptureCount(), 0);
    app->insertNote(QStringLiteral("written while the server is away"));
    EXPECT_EQ(app.logTypes(), (QStringList{"session_start", "user_note"}));

    restoreServer();
    EXPECT_TRUE(app->sessionError().isNull());
    EXPECT_EQ(app.transcribersMade(), 1);
    EXPECT_TRUE(app->systemAudioCapture()->isCapturing());
}

// A stop takes the banner down, and the server's return then starts nothing; a resume while the
// server is still away puts the banner back and waits for it.
TEST_F(AppStateAudioServer, AStopOrAResumeDuringTheLoss)
{
    app->setAudioCaptureMode(AudioCaptureMode::both);
    app.startSession();
    loseServer();
    app->stopSession();
    EXPECT_TRUE(app->sessionError().isNull());
    EXPECT_TRUE(app->showRenameSheet());

    app.resume();
    EXPECT_EQ(app->sessionError(), serverLost);
    EXPECT_EQ(app.transcribersMade(), 1);
    app->stopSession();

    ASSERT_TRUE(attemptAnswered(app));
    const int attempts = app.audio->reconnectAttempts();
    app.audio->restoreServer();
    advanceThroughAttempts(app, 5s);
    ASSERT_EQ(app.audio->reconnectAttempts(), attempts + 1); // the return has been handled
    EXPECT_EQ(app.scheduler.pendingCount(), 0);
    ASSERT_TRUE(processPostedEvents()); // and whatever it queued for the main thread
    EXPECT_EQ(app.transcribersMade(), 1);
    EXPECT_FALSE(app->systemAudioCapture()->isCapturing());
    EXPECT_TRUE(app->sessionError().isNull());

    app.resume();
    EXPECT_TRUE(app->transcriptionService()->isTranscribing());
    EXPECT_EQ(app.transcribersMade(), 2);
}

// The banner is a label: it follows the interface language, also while it is shown.
TEST_F(AppStateAudioServer, TheBannerFollowsTheInterfaceLanguage)
{
    app.startSession();
    loseServer();
    InterfaceTranslator translator;
    ASSERT_TRUE(translator.setLanguage(QStringLiteral("zh-Hans")));
    EXPECT_EQ(app->sessionError(), QStringLiteral("音频服务不可用，转写已暂停，正在重新连接…"));
    ASSERT_TRUE(translator.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(app->sessionError(), serverLost);
    restoreServer();
    EXPECT_TRUE(app->sessionError().isNull());
}

} // namespace
