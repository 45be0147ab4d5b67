#include "support/AppStateHarness.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class AppStateMicrophoneChange : public ::testing::Test
{
protected:
    void SetUp() override { app.loadModel(); }

    void start(AudioCaptureMode mode)
    {
        app->setAudioCaptureMode(mode);
        app.startSession();
    }

    // The system's default input moves to the headset; the manager reports it after its debounce.
    void switchDefaultInput()
    {
        app.audio->setDefaultInputDeviceID(9);
        app.audio->sendChange(AudioSystem::Change::defaultInput);
    }

    int attemptsLogged() const { return int(log.linesStartingWith("Mic restart attempt ").size()); }
    int failuresLogged() const
    {
        int failed = 0;
        for (const QString &line : log.linesStartingWith("Mic restart attempt "))
            failed += line.contains(" failed for ");
        return failed;
    }

    AppStateHarness app;
    LogCapture log;
};

TEST_F(AppStateMicrophoneChange, ReportsWhileNotRecordingDoNothing)
{
    app->audioDeviceManager()->setSelectedDeviceID(9);
    app.settle();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(app.transcribersMade(), 0);
}

TEST_F(AppStateMicrophoneChange, SystemAudioOnlyIgnoresEveryReport)
{
    start(AudioCaptureMode::deviceOnly);
    app->audioDeviceManager()->setSelectedDeviceID(9);
    app.settle();
    EXPECT_EQ(log.linesStartingWith("Ignoring mic device change while in device-only mode").size(), 1);
    EXPECT_EQ(attemptsLogged(), 0);
}

// Starting system audio makes the audio server report changes of its own: for two seconds after
// it only the user's own choice is acted on, and only in mode both.
TEST_F(AppStateMicrophoneChange, TheSettleWindowAfterSystemAudioStarts)
{
    start(AudioCaptureMode::both); // the clock stands 0.3 s after the capture started
    app.scheduler.advance(900ms);
    switchDefaultInput();
    ASSERT_TRUE(app.waitFor([&] { return !log.linesStartingWith("Ignoring mic device change (").isEmpty(); }));
    EXPECT_EQ(log.linesStartingWith("Ignoring mic device change (").first(),
              "Ignoring mic device change (defaultChanged, requested: 9) 1.200000s after system audio start");
    EXPECT_EQ(attemptsLogged(), 0);

    app.scheduler.advance(1300ms);
    app.audio->setDefaultInputDeviceID(7);
    app.audio->sendChange(AudioSystem::Change::defaultInput);
    ASSERT_TRUE(app.waitFor([&] { return attemptsLogged() == 1; }));
    EXPECT_TRUE(log.lines().contains("Mic device change detected (defaultChanged, requested: 7, mode: both)"));
}

// The microphone's recording ends on its own: its device is gone. The device report of that loss
// starts the switch, once; where none does (within the two seconds after the system-audio start it
// is ignored, and a microphone back before the device list settled sends none at all), the
// recording's end starts it. A lost microphone ends in the banner that says none is connected,
// after one schedule of five attempts; one that came back records again.
TEST(AppStateMicrophoneLost, ARecordingThatEndsOnItsOwnIsOneSwitchWhateverTheReportsSay)
{
    const struct
    {
        const char *what;
        std::chrono::milliseconds afterStart;
        bool microphoneBack;
        const char *report; // the start of the report's log line; none without a report
    } cases[] = {
        {"gone within the two seconds after the system-audio start", 700ms, false, "Ignoring mic device change ("},
        {"gone after them: the report starts the switch", 2500ms, false, "Mic device change detected (topologyChanged"},
        {"gone and back before the device list settled", 2500ms, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AppStateHarness app;
        LogCapture log;
        app.loadModel();
        app.systemSpeech->available = false;
        app->setAudioCaptureMode(AudioCaptureMode::both);
        app.startSession();
        app.scheduler.advance(c.afterStart);
        if (!c.microphoneBack)
            app.engines->engine->recorder().startError = QStringLiteral("No microphone is connected.");
        app.engines->engine->recorder().endOnItsOwn();
        if (c.report) {
            app.audio->setInputDevices(std::vector<AudioSystem::InputDevice>{});
            app.audio->sendChange(AudioSystem::Change::inputDevices);
            ASSERT_TRUE(app.waitFor([&] { return !log.linesStartingWith(c.report).isEmpty(); }));
        }
        const QString outcome = c.microphoneBack ? QStringLiteral("Mic restart succeeded on attempt 1")
                                                 : QStringLiteral("Device switch failed: No microphone is connected.");
        for (int step = 0; step < 100 && log.linesStartingWith(outcome).isEmpty(); ++step) {
            app.settle();
            app.scheduler.advance(100ms);
        }
        const bool reportActedOn = c.report && QByteArray(c.report).startsWith("Mic device change detected");
        EXPECT_EQ(log.lines().contains("Mic recording ended: its device is gone (mode: both)"), !reportActedOn);
        EXPECT_EQ(log.linesStartingWith("Restarting transcription after mic device change").size(), 1);
        EXPECT_EQ(log.linesStartingWith(outcome).size(), 1);
        EXPECT_EQ(app->sessionError(), c.microphoneBack ? QString() : QString("Device switch failed: No microphone is connected."));
        EXPECT_EQ(log.linesStartingWith("Mic restart attempt 5 failed").size(), c.microphoneBack ? 0 : 1);
        EXPECT_TRUE(app->isRecording());
    }
}

TEST_F(AppStateMicrophoneChange, AUserChoiceRightAfterTheStartIsActedOn)
{
    start(AudioCaptureMode::both);
    app.scheduler.advance(200ms);
    app->audioDeviceManager()->setSelectedDeviceID(9);
    ASSERT_TRUE(app.waitFor([&] { return log.lines().contains("Mic restart succeeded on attempt 1 using 9"); }));
    EXPECT_TRUE(log.lines().contains("Mic device change detected (selectionChanged, requested: 9, mode: both)"));
}

TEST_F(AppStateMicrophoneChange, MicrophoneOnlyActsOnATopologyChangeAtOnce)
{
    start(AudioCaptureMode::micOnly);
    app.audio->setInputDevices(std::vector<AudioSystem::InputDevice>{{9, "Headset", "headset", "sound"}});
    app.audio->sendChange(AudioSystem::Change::inputDevices);
    ASSERT_TRUE(app.waitFor([&] { return log.lines().contains("Mic restart succeeded on attempt 1 using 9"); }));
    EXPECT_TRUE(log.lines().contains("Mic device change detected (topologyChanged, requested: 9, mode: mic)"));
    EXPECT_TRUE(log.lines().contains("Restarting transcription after mic device change"));
}

// The text still pending on the old microphone is written at the switch, before what the new one
// confirms; choosing the device already in use restarts all the same.
TEST_F(AppStateMicrophoneChange, ASwitchWritesThePendingTextThenGoesOnOnTheNewMicrophone)
{
    start(AudioCaptureMode::micOnly);
    const auto oldTranscriber = app.transcriber();
    oldTranscriber->partial(QStringLiteral("said on the desk microphone"));
    app->audioDeviceManager()->setSelectedDeviceID(7);
    ASSERT_TRUE(app.waitFor([&] { return app.transcribersMade() == 2 && attemptsLogged() == 1; }));
    app.settle();
    EXPECT_TRUE(oldTranscriber->stopped);
    app.speak(QStringLiteral("said on the headset now"));
    const QList<QVariantMap> lines = app.logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1]["text"], "said on the desk microphone");
    EXPECT_EQ(lines[2]["text"], "said on the headset now");
    EXPECT_TRUE(log.lines().contains("Mic restart attempt 1 using 7"));
}

TEST_F(AppStateMicrophoneChange, FiveFailedAttemptsOnTheScheduleThenTheBanner)
{
    start(AudioCaptureMode::micOnly);
    app.systemSpeech->available = false;
    app.engines->engine->recorder().startError = QStringLiteral("Device is busy");
    app->audioDeviceManager()->setSelectedDeviceID(9);

    // Each attempt starts exactly when its pause has passed (0, 0.3, 1.1, 2.6 and 5.6 s), not before.
    const Clock::duration pauses[] = {300ms, 800ms, 1500ms, 3000ms};
    ASSERT_TRUE(app.waitFor([&] { return failuresLogged() == 1; }));
    for (int attempt = 2; attempt <= 5; ++attempt) {
        EXPECT_TRUE(app->sessionError().isNull()); // only the last failure reaches the user
        app.scheduler.advance(pauses[attempt - 2] - 1ms);
        app.settle();
        EXPECT_EQ(failuresLogged(), attempt - 1) << attempt;
        EXPECT_EQ(attemptsLogged(), 2 * (attempt - 1)) << attempt;
        app.scheduler.advance(1ms);
        ASSERT_TRUE(app.waitFor([&] { return failuresLogged() == attempt; })) << attempt;
    }
    EXPECT_EQ(log.linesStartingWith("Mic restart attempt 5 failed for 9: ").value(0),
              "Mic restart attempt 5 failed for 9: Device is busy");
    EXPECT_TRUE(log.lines().contains("Device switch failed: Device is busy"));
    EXPECT_EQ(app->sessionError(), "Device switch failed: Device is busy");
    EXPECT_TRUE(app->isRecording());
    EXPECT_EQ(attemptsLogged(), 10); // five tries, five failures
}

TEST_F(AppStateMicrophoneChange, ANewReportStartsOverAndAStopEndsTheRetries)
{
    start(AudioCaptureMode::micOnly);
    app.systemSpeech->available = false;
    app.engines->engine->recorder().startError = QStringLiteral("Device is busy");
    app->audioDeviceManager()->setSelectedDeviceID(9);
    ASSERT_TRUE(app.waitFor([&] { return failuresLogged() == 1; }));

    app->audioDeviceManager()->setSelectedDeviceID(7); // during the pause before attempt 2
    ASSERT_TRUE(app.waitFor([&] { return failuresLogged() == 2; }));
    EXPECT_EQ(log.linesStartingWith("Mic restart attempt 1 using ").size(), 2);
    EXPECT_EQ(app.scheduler.nextDue(), std::optional<Clock::duration>(300ms));

    app->stopSession();
    app.scheduler.advance(10s);
    app.settle();
    EXPECT_EQ(failuresLogged(), 2);
    EXPECT_TRUE(log.linesStartingWith("Mic restart attempt 2").isEmpty());
}

// A refusal comes through the error callback while the start returns normally: it is not taken
// for success, and the banner keeps it.
TEST_F(AppStateMicrophoneChange, ARefusalDuringASwitchStaysInTheBanner)
{
    start(AudioCaptureMode::micOnly);
    app.permissions->microphone = MicrophoneAuthorization::denied;
    app->audioDeviceManager()->setSelectedDeviceID(9);
    ASSERT_TRUE(app.waitFor([&] { return failuresLogged() == 1; }));
    app.settle();
    const QString refusal =
        "Microphone access denied. Grant permission in System Settings > Privacy & Security > Microphone.";
    EXPECT_EQ(app->sessionError(), refusal);
    EXPECT_TRUE(log.lines().contains("Mic restart attempt 1 failed for 9: " + refusal));
    EXPECT_TRUE(log.linesStartingWith("Mic restart succeeded").isEmpty());
    app.scheduler.advance(10s);
    app.settle();
    EXPECT_EQ(attemptsLogged(), 2); // no retry: it would be refused again
}

} // namespace
