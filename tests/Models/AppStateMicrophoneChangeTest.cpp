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

// The only microphone goes away and its recording ends. Within the two seconds after the
// system-audio start its report is ignored, and the recording's end is the microphone lost; later
// the report moves streaming, and the end adds no second switch. Either way the switch looks for a
// microphone on its schedule, once, and says, as for any lost microphone, that none is connected.
TEST(AppStateMicrophoneLost, TheOnlyMicrophoneGoneIsOneSwitchWhenItsRecordingEnds)
{
    const struct
    {
        const char *when;
        std::chrono::milliseconds afterStart;
        bool reportIgnored;
    } cases[] = {
        {"within the two seconds after the system-audio start", 700ms, true},
        {"after them", 2500ms, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        AppStateHarness app;
        LogCapture log;
        const auto failures = [&] {
            int failed = 0;
            for (const QString &line : log.linesStartingWith("Mic restart attempt "))
                failed += line.contains(" failed for ");
            return failed;
        };
        app.loadModel();
        app.systemSpeech->available = false;
        app->setAudioCaptureMode(AudioCaptureMode::both);
        app.startSession();
        app.scheduler.advance(c.afterStart);
        app.engines->engine->recorder().startError = QStringLiteral("No microphone is connected.");
        app.engines->engine->recorder().endOnItsOwn();
        app.audio->setInputDevices(std::vector<AudioSystem::InputDevice>{});
        app.audio->sendChange(AudioSystem::Change::inputDevices);
        ASSERT_TRUE(app.waitFor([&] { return failures() == 1; }));
        const bool reportSeen = app.waitFor([&] { return !log.linesStartingWith("Ignoring mic device change (").isEmpty()
                                                         || !log.linesStartingWith("Mic device change detected").isEmpty(); });
        ASSERT_TRUE(reportSeen);
        EXPECT_EQ(log.lines().contains("Mic recording ended: its device is gone (mode: both)"), c.reportIgnored);
        EXPECT_EQ(log.linesStartingWith("Ignoring mic device change (").isEmpty(), !c.reportIgnored);
        int attempt = 1;
        for (const auto pause : {300ms, 800ms, 1500ms, 3000ms}) {
            app.scheduler.advance(pause);
            ASSERT_TRUE(app.waitFor([&] { return failures() == attempt + 1; })) << attempt;
            ++attempt;
        }
        app.scheduler.advance(10s);
        app.settle();
        EXPECT_EQ(app->sessionError(), "Device switch failed: No microphone is connected.");
        EXPECT_EQ(failures(), 5) << "one schedule of five attempts";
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
