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
// it only the user's own choice is acted on, and only in mode both. A report ignored then is looked
// at again when they end: where the microphone in effect is no longer the one recorded (another
// default was chosen meanwhile, the old one still there), the switch follows; where it still is,
// nothing does.
TEST(AppStateMicrophoneSettling, AReportIgnoredAfterTheSystemAudioStartIsLookedAtAgainWhenTheWindowEnds)
{
    struct Case {
        const char *what;
        std::vector<uint32_t> defaultInputs; // one after another within the two seconds
        bool followed;
    } cases[] = {
        {"another default microphone", {9}, true},
        {"another, then the one recorded again", {9, 7}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppStateHarness app;
        LogCapture log;
        app.loadModel();
        app->setAudioCaptureMode(AudioCaptureMode::both);
        app.startSession(); // the clock stands 0.3 s after the capture started
        app.scheduler.advance(900ms);
        for (size_t change = 0; change < c.defaultInputs.size(); ++change) {
            if (change > 0)
                app.scheduler.advance(300ms);
            app.audio->setDefaultInputDeviceID(c.defaultInputs[change]);
            app.audio->sendChange(AudioSystem::Change::defaultInput);
            const auto ignored = [&] { return size_t(log.linesStartingWith("Ignoring mic device change (").size()); };
            ASSERT_TRUE(app.waitFor([&] { return ignored() > change; }));
        }
        EXPECT_EQ(log.linesStartingWith("Ignoring mic device change (").first(),
                  "Ignoring mic device change (defaultChanged, requested: 9) 1.200000s after system audio start");
        app.scheduler.advance(c.defaultInputs.size() == 1 ? 700ms : 400ms); // 1.9 s after the capture started
        app.settle();
        EXPECT_TRUE(log.linesStartingWith("Mic restart attempt").isEmpty()) << "not before the two seconds end";

        app.scheduler.advance(100ms);
        const auto succeeded = [&] { return log.linesStartingWith("Mic restart succeeded").size(); };
        if (c.followed) {
            ASSERT_TRUE(app.waitFor([&] { return succeeded() == 1; }));
            EXPECT_TRUE(log.lines().contains("Mic restart succeeded on attempt 1 using 9"));
            EXPECT_TRUE(log.lines().contains("Mic device change detected (defaultChanged, requested: 9, mode: both)"));
        }
        app.settle();
        EXPECT_EQ(log.linesStartingWith("Restarting transcription after mic device change").size(), c.followed ? 1 : 0);

        // From then on a report is acted on at once.
        app.scheduler.advance(500ms);
        app.audio->setDefaultInputDeviceID(c.followed ? 7 : 9);
        app.audio->sendChange(AudioSystem::Change::defaultInput);
        ASSERT_TRUE(app.waitFor([&] { return succeeded() == (c.followed ? 2 : 1); }));
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Mic device change detected (defaultChanged, requested: %1, "
                                                        "mode: both)").arg(c.followed ? 7 : 9)));
    }
}

// The microphone's recording ends on its own: its device is gone, perhaps for a moment only. While
// the device list settles its device is tried again, and once it is back it is recorded on: the
// streaming is not restarted, so nothing but the moment it was away is lost. One that stays away
// ends in one switch, whatever the reports say: the report of the loss starts it; where none does
// (within the two seconds after the system-audio start it is ignored), the recording's end starts
// it. A lost microphone ends in the banner that says none is connected, after one schedule of five
// attempts.
TEST(AppStateMicrophoneLost, ARecordingThatEndsOnItsOwnGoesOnOnItsDeviceOrIsOneSwitch)
{
    const struct
    {
        const char *what;
        std::chrono::milliseconds afterStart;
        bool microphoneBack;
        const char *report; // the start of the report's log line; none without a report
        int triesWhileAway = 0; // before it is back
    } cases[] = {
        {"gone within the two seconds after the system-audio start", 700ms, false, "Ignoring mic device change ("},
        {"gone after them: the report starts the switch", 2500ms, false, "Mic device change detected (topologyChanged"},
        {"gone and back before the device list settled", 2500ms, true, nullptr},
        {"gone and back within the two seconds", 700ms, true, nullptr},
        {"back at the next try", 2500ms, true, nullptr, 1},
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
        FakeMicRecorder &recorder = app.engines->engine->recorder();
        if (!c.microphoneBack) {
            recorder.startError = QStringLiteral("No microphone is connected.");
            recorder.reopenError = QStringLiteral("The microphone 7 is not available.");
        }
        recorder.reopensBeforeBack = c.triesWhileAway;
        recorder.endOnItsOwn();
        if (c.report) {
            app.audio->setInputDevices(std::vector<AudioSystem::InputDevice>{});
            app.audio->sendChange(AudioSystem::Change::inputDevices);
            ASSERT_TRUE(app.waitFor([&] { return !log.linesStartingWith(c.report).isEmpty(); }));
        }
        const QString outcome = c.microphoneBack
                                    ? QStringLiteral("Mic recording goes on: its device is back (mode: both)")
                                    : QStringLiteral("Device switch failed: No microphone is connected.");
        for (int step = 0; step < 200 && log.linesStartingWith(outcome).isEmpty(); ++step) {
            app.settle();
            app.scheduler.advance(50ms);
        }
        // Long after: nothing more comes of it.
        for (int step = 0; step < 20; ++step) {
            app.settle();
            app.scheduler.advance(500ms);
        }
        const bool reportActedOn = c.report && QByteArray(c.report).startsWith("Mic device change detected");
        EXPECT_EQ(log.lines().contains("Mic recording ended: its device is gone (mode: both)"),
                  !reportActedOn && !c.microphoneBack);
        EXPECT_EQ(log.linesStartingWith("Restarting transcription after mic device change").size(),
                  c.microphoneBack ? 0 : 1);
        EXPECT_EQ(log.linesStartingWith(outcome).size(), 1);
        EXPECT_EQ(app->sessionError(), c.microphoneBack ? QString() : QString("Device switch failed: No microphone is connected."));
        EXPECT_EQ(log.linesStartingWith("Mic restart attempt 5 failed").size(), c.microphoneBack ? 0 : 1);
        if (c.microphoneBack) {
            EXPECT_EQ(recorder.reopens, c.triesWhileAway + 1);
            EXPECT_EQ(recorder.starts, 1) << "the recording is not started anew";
            EXPECT_TRUE(recorder.recording);
            EXPECT_TRUE(app->transcriptionService()->hasTranscriptionTask());
        }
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
