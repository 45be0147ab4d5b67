// A session's start, its streaming in each mode, the tick, and speech on its way to the log and
// the live view.
#include "AppStateSessionFixture.h"
#include "Extensions/DateFormatters.h"
#include "Services/Session/EventTransforms.h"
#include "support/EventLoop.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// MARK: - Start

TEST_F(AppStateSession, StartNamesBothFoldersAlikeAndWritesTheStartEvent)
{
    app.startSession(QStringLiteral("a/b"), QStringLiteral("..x"));
    ASSERT_TRUE(app->isRecording());
    const Session s = session();
    EXPECT_EQ(s.title, "a/b");
    EXPECT_EQ(s.topic, "..x");
    const QString name = QFileInfo(s.directory).fileName();
    EXPECT_EQ(name, QFileInfo(s.dataDirectory).fileName());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}_a-b_[a-z0-9]{4}$")).match(name).hasMatch())
        << name.toStdString();
    EXPECT_TRUE(name.startsWith(sessionDateFormatter().string(s.created)));
    EXPECT_EQ(relative(app, s.directory), "sessions/x/" + name);
    EXPECT_EQ(relative(app, s.dataDirectory), "data/x/" + name);
    EXPECT_TRUE(QFileInfo(s.directory + "/images").isDir());
    EXPECT_TRUE(QFileInfo::exists(s.dataDirectory + "/CLAUDE.md"));

    const QList<QVariantMap> lines = app.logLines();
    ASSERT_EQ(lines.size(), 1);
    const QVariantMap start = lines[0];
    EXPECT_EQ(start["type"], "session_start");
    EXPECT_EQ(start["version"], 1);
    EXPECT_EQ(start["title"], "a/b");
    EXPECT_EQ(start["topic"], "..x");
    EXPECT_EQ(start["audio_source"], "Desk Microphone");
    EXPECT_EQ(start["hushengine_model"], "fake-model");
    EXPECT_EQ(start["language"], "en");
    EXPECT_EQ(start["status"], "recording");
    EXPECT_EQ(start["images_dir"], "sessions/x/" + name + "/images");

    EXPECT_FALSE(app->isPillExpanded());
    EXPECT_TRUE(app->sessionError().isNull());
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 0);
}

TEST_F(AppStateSession, TheMicrophoneNameIsSystemDefaultWithoutDevicesAndNamedInEveryMode)
{
    app->setAudioCaptureMode(AudioCaptureMode::deviceOnly);
    app.startSession();
    EXPECT_EQ(app.logLines().value(0)["audio_source"], "Desk Microphone");
    app->stopSession();
    app->finalizeSession();

    app.audio->setInputDevices(std::vector<AudioSystem::InputDevice>{});
    app->audioDeviceManager()->refreshDevices();
    app->setAudioCaptureMode(AudioCaptureMode::micOnly);
    app.startSession();
    EXPECT_EQ(app.logLines().value(0)["audio_source"], "System Default");
}

TEST_F(AppStateSession, FoldersThatCannotBeMadeLeaveNoSession)
{
    QFile blocker(app.root() + "/sessions");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    blocker.close();
    app.startSession();
    EXPECT_FALSE(app->currentSession());
    EXPECT_FALSE(app->isRecording());
    EXPECT_TRUE(app->sessionError().startsWith("Failed to start session: ")) << app->sessionError().toStdString();
}

// A start event that cannot be written ends that session cleanly instead of leaving it open and
// not recording, where no stop reaches it.
TEST_F(AppStateSession, AStartEventThatCannotBeWrittenEndsTheSession)
{
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0; // every write to a file fails from here on
    setrlimit(RLIMIT_FSIZE, &none);
    app.startSession();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_FALSE(app->currentSession());
    EXPECT_FALSE(app->isRecording());
    EXPECT_FALSE(app->showRenameSheet());
    EXPECT_FALSE(app->sessionStore()->isSessionOpen());
    EXPECT_TRUE(app->sessionError().startsWith("Failed to start session: ")) << app->sessionError().toStdString();
    EXPECT_EQ(app.scheduler.pendingCount(), 0); // no tick
    // What was made stays a valid, if empty, session: nothing the scan would report.
    app.checkForInterruptedSessions();
    EXPECT_TRUE(app->interruptedSessionDirs().isEmpty());
}

// MARK: - Streaming by mode

TEST_F(AppStateSession, MicrophoneOnlyLeavesSystemAudioAndTheDeviceHandlerAlone)
{
    app.startSession();
    EXPECT_EQ(app.audio->openOutputCaptureCount(), 0);
    EXPECT_DOUBLE_EQ(app->systemAudioStartTime(), 0);
    EXPECT_EQ(app.transcribersMade(), 1);
    EXPECT_EQ(app->transcriptionService()->configuredMode(), AudioCaptureMode::micOnly);
    EXPECT_EQ(app->transcriptionService()->systemAudioCapture(), nullptr);
}

TEST_F(AppStateSession, SystemAudioOnlyStreamsTheCaptureWithoutAMicrophone)
{
    app->setAudioCaptureMode(AudioCaptureMode::deviceOnly);
    app.startSession();
    EXPECT_EQ(app.audio->runningOutputCaptureCount(), 1);
    EXPECT_GT(app->systemAudioStartTime(), 0);
    EXPECT_EQ(app.transcribersMade(), 0);
    EXPECT_EQ(app->transcriptionService()->configuredMode(), AudioCaptureMode::deviceOnly);
    EXPECT_EQ(app->transcriptionService()->systemAudioCapture(), app->systemAudioCapture());
    EXPECT_TRUE(app->sessionError().isNull());
    app->stopSession();
    EXPECT_EQ(app.audio->runningOutputCaptureCount(), 0);
}

// With system audio as the only source, a capture that fails would record nothing: it is shown.
TEST_F(AppStateSession, AFailedCaptureInSystemAudioOnlyModeIsShown)
{
    app.audio->failStartOutputCapture(-50);
    app->setAudioCaptureMode(AudioCaptureMode::deviceOnly);
    app.startSession();
    EXPECT_TRUE(app->isRecording());
    EXPECT_TRUE(app->sessionError().startsWith("Audio capture failed: ")) << app->sessionError().toStdString();

    // In mode both the microphone still records: the failure is only logged.
    app->stopSession();
    app->finalizeSession();
    app->setAudioCaptureMode(AudioCaptureMode::both);
    app.startSession();
    EXPECT_TRUE(app->sessionError().isNull()) << app->sessionError().toStdString();
}

TEST_F(AppStateSession, StreamingFailuresKeepTheSessionRecording)
{
    struct Case
    {
        const char *name;
        std::function<void(AppStateHarness &)> script;
        QString error;
    };
    const Case cases[] = {
        {"the recorder cannot start",
         [](AppStateHarness &a) {
             a.systemSpeech->available = false;
             a.engines->engine->recorder().startError = QStringLiteral("No input device");
         },
         "Audio capture failed: No input device"},
        {"a refusal reported by the service",
         [](AppStateHarness &a) { a.permissions->microphone = MicrophoneAuthorization::denied; },
         "Microphone access denied. Grant permission in System Settings > Privacy & Security > Microphone."},
    };
    for (const Case &c : cases) {
        AppStateHarness fresh;
        fresh.loadModel();
        c.script(fresh);
        fresh.startSession();
        EXPECT_TRUE(fresh->isRecording()) << c.name;
        EXPECT_EQ(fresh->sessionError(), c.error) << c.name;
        fresh.scheduler.advance(2s);
        EXPECT_DOUBLE_EQ(fresh->elapsedTime(), 2) << c.name; // the tick runs on
        fresh->stopSession();
        EXPECT_TRUE(fresh->showRenameSheet()) << c.name;
    }
}

// MARK: - The tick

TEST_F(AppStateSession, TheTickCountsWhileRecordingAndStopsWithTheStop)
{
    app.startSession();
    app.scheduler.advance(1s);
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 1);
    app.scheduler.advance(2500ms);
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 3);
    EXPECT_EQ(app->elapsedTimeString(), "00:00:03");
    app->stopSession();
    app.scheduler.advance(5s);
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 3);
    EXPECT_EQ(app->elapsedTimeString(), "00:00:03");
}

// The lid closed for ten minutes while recording: the steady clock stood still, the session's time
// did not. While the sheet is up nothing counts, asleep or awake.
TEST_F(AppStateSession, TimeTheComputerSleptWhileRecordingCounts)
{
    app.startSession();
    app.scheduler.advance(2s);
    app.bootClock.suspend(10min);
    app.scheduler.advance(1s); // the first tick after waking
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 603);
    EXPECT_EQ(app->elapsedTimeString(), "00:10:03");
    const std::optional<QVariantMap> info = app->companionServer()->sessionInfoProvider();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["elapsedSeconds"], 603);

    app->stopSession();
    app.bootClock.suspend(30min);
    app.resume();
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 603);
    app.scheduler.advance(1s);
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 604);

    app->stopSession();
    const Session s = session();
    app->finalizeSession();
    EXPECT_EQ(readLog(s.dataDirectory).last().as<SessionEndEvent>()->durationSeconds, 604);
}

// MARK: - Speech and the live view

TEST_F(AppStateSession, ConfirmedSpeechLandsInTheLogAndTheViewWithoutRepeats)
{
    app.startSession();
    app.speak(QStringLiteral("the release ships on friday"));
    app.speak(QStringLiteral("the release ships on friday")); // a near repeat: logged, not shown
    app->insertNote(QStringLiteral("check the login bug"));
    app.speak(QStringLiteral("after we fix the login bug"));

    const QList<SessionEvent> &stored = app->sessionStore()->events();
    EXPECT_EQ(typesOf(stored), (QStringList{"session_start", "transcription_chunk", "transcription_chunk",
                                            "user_note", "transcription_chunk"}));
    const QList<SessionEvent> &shown = app->events();
    EXPECT_EQ(textsOf(shown), (QStringList{"the release ships on friday", "after we fix the login bug"}));
    EXPECT_EQ(shown, EventTransforms::deduplicated(stored, QStringLiteral("en"), 10));
    EXPECT_EQ(app->events().constData(), shown.constData()); // read again: the cached list
}

// The view grows with the store and matches the full de-duplication, also across events that an
// outside agent appends to the log.
TEST_F(AppStateSession, TheViewFollowsAppendsIncludingOutsideOnes)
{
    app.startSession();
    const QString log = SessionStore::resolveJsonlURL(session().dataDirectory);
    const QStringList sentences{"one two three four", "one two three four", "five six seven eight",
                                "nine ten eleven twelve", "one two three four"};
    for (const QString &sentence : sentences) {
        app.speak(sentence);
        EXPECT_EQ(app->events(), EventTransforms::deduplicated(app->sessionStore()->events(), "en", 10));
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(R"({"agent":"claude","text":"looked at it","timestamp":"2026-03-05T14:31:00Z","type":"agent_note"})"
               "\n");
    file.close();
    ASSERT_TRUE(app.waitFor([&] { return app->sessionStore()->events().size() == 7; }));
    EXPECT_EQ(typesOf(app->events()).last(), "agent_note");
    EXPECT_EQ(app->events(), EventTransforms::deduplicated(app->sessionStore()->events(), "en", 10));
}

TEST_F(AppStateSession, AnEmptyListIsCachedAndANewLanguageRecomputes)
{
    EXPECT_TRUE(app->events().isEmpty());
    EXPECT_TRUE(app->events().isEmpty());
    app->setSelectedLanguage(QStringLiteral("zh"));
    app.startSession();
    app.speak(QStringLiteral("hello there my friend"));
    EXPECT_EQ(recordedLanguage(app->sessionStore()->events()), "zh");
    EXPECT_EQ(textsOf(app->events()), QStringList{"hello there my friend"});
}

// A segment the log refuses is not lost silently: the error shows, the speech stays in the view
// in its place.
TEST_F(AppStateSession, ASegmentThatCannotBeWrittenIsShownAndStaysInTheView)
{
    app.startSession();
    app.speak(QStringLiteral("first words here"));
    app.transcriber()->final(QStringLiteral("words the log refuses"), std::nan(""));
    ASSERT_TRUE(app.waitFor([&] { return !app->sessionError().isNull(); }));
    EXPECT_TRUE(app->sessionError().startsWith("Failed to save transcription: ")) << app->sessionError().toStdString();
    app.speak(QStringLiteral("later words there"));

    EXPECT_EQ(textsOf(app->sessionStore()->events()), (QStringList{"first words here", "later words there"}));
    EXPECT_EQ(textsOf(app->events()),
              (QStringList{"first words here", "words the log refuses", "later words there"}));
}

// The transcriber may deliver after the state (and its services) are gone: nothing runs then.
TEST(AppStateSessionGone, ASegmentAfterTheStateIsGoneIsDropped)
{
    auto app = std::make_unique<AppStateHarness>();
    app->loadModel();
    app->startSession();
    const std::shared_ptr<ScriptedMicTranscriber> transcriber = app->transcriber();
    app.reset();
    EXPECT_NO_THROW(transcriber->final(QStringLiteral("nobody is listening")));
    EXPECT_TRUE(processPostedEvents()); // whatever the segment queued has run
}

} // namespace
