// A session's end: the stop, the finalize, the rename and the resume, the interrupted-session
// scan, and stops and starts that meet a start still under way.
#include "AppStateSessionFixture.h"
#include "Extensions/DateFormatters.h"
#include "support/EventLoop.h"
#include "support/HeldLaunchScan.h"
#include "support/SessionEventPrinter.h" // readable texts in failures
#include "support/SessionLogFiles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How many of the events are an agent's note with this text.
qsizetype agentNotesOf(const QList<SessionEvent> &events, const QString &text)
{
    return std::count_if(events.cbegin(), events.cend(), [&](const SessionEvent &event) {
        const auto *note = event.as<AgentNoteEvent>();
        return note && note->text == text;
    });
}

// MARK: - Stop, finalize, rename, resume

TEST_F(AppStateSession, StopWritesPendingTextOnceAndOpensTheSheet)
{
    app.startSession();
    app->setIsPillExpanded(true);
    app.transcriber()->partial(QStringLiteral("words not yet confirmed"));
    app.scheduler.advance(2s);
    app->stopSession();
    EXPECT_FALSE(app->isRecording());
    EXPECT_TRUE(app->showRenameSheet());
    EXPECT_FALSE(app->isPillExpanded());
    EXPECT_TRUE(app->currentSession());
    EXPECT_TRUE(app->sessionStore()->isSessionOpen());
    EXPECT_TRUE(app->sessionStore()->isWatching());
    EXPECT_EQ(app.logTypes(), (QStringList{"session_start", "transcription_chunk"}));
    EXPECT_EQ(app.logLines().last()["text"], "words not yet confirmed");

    app->stopSession(); // a second stop does nothing
    EXPECT_EQ(app.logTypes().size(), 2);
    EXPECT_TRUE(app->showRenameSheet());
}

// A segment confirmed a moment before a quit, its write still waiting for the main thread, is
// written before the text the stop flushes and before the end, not dropped after the log closed.
TEST_F(AppStateSession, ASegmentConfirmedJustBeforeAQuitIsKeptInItsPlace)
{
    app.startSession();
    app.transcriber()->final(QStringLiteral("confirmed a moment ago"));
    app.transcriber()->partial(QStringLiteral("words not yet confirmed"));
    const Session s = session();
    app->stopSession(); // no turn of the event loop since the confirmation
    app->finalizeSession();
    ASSERT_TRUE(processPostedEvents()); // a write still queued would land after the end now

    const QList<SessionEvent> log = readLog(s.dataDirectory);
    EXPECT_EQ(typesOf(log), (QStringList{"session_start", "transcription_chunk", "transcription_chunk", "session_end"}));
    EXPECT_EQ(textsOf(log), (QStringList{"confirmed a moment ago", "words not yet confirmed"}));
}

TEST_F(AppStateSession, FinalizeWritesTheEndAndTheTranscriptUnderTheStartNames)
{
    app.startSession();
    app.speak(QStringLiteral("we ship on friday"));
    app.scheduler.advance(3s);
    app->stopSession();
    app.scheduler.advance(10s); // the sheet stays up a while: the duration is what the stop showed
    const Session s = session();
    app->finalizeSession();

    const QList<SessionEvent> log = readLog(s.dataDirectory);
    EXPECT_EQ(typesOf(log), (QStringList{"session_start", "transcription_chunk", "session_end"}));
    const auto *end = log.last().as<SessionEndEvent>();
    EXPECT_EQ(end->durationSeconds, 3);
    EXPECT_EQ(end->status, "completed");
    EXPECT_EQ(end->imagesDir, relative(app, s.directory) + "/images");
    const QString markdown = readText(s.directory + "/Session.md");
    EXPECT_TRUE(markdown.contains("we ship on friday"));
    EXPECT_TRUE(markdown.contains(relative(app, s.dataDirectory) + "/session.jsonl"));

    EXPECT_FALSE(app->currentSession());
    EXPECT_FALSE(app->showRenameSheet());
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 0);
    EXPECT_FALSE(app->sessionStore()->isSessionOpen());
    EXPECT_FALSE(app->sessionStore()->isWatching());
}

// An agent that writes right up to the end: lines the watcher has not read yet (it waits for
// writes to settle) are in Session.md all the same, whether the sheet's Skip or Add ends it.
TEST_F(AppStateSession, SessionMdHoldsTheAgentNotesWrittenJustBeforeTheEnd)
{
    const auto agentLine = [](const char *text) {
        return QByteArray(R"({"type":"agent_note","timestamp":"2026-03-05T14:30:45Z","text":")") + text +
               R"(","agent":"claude"})" "\n";
    };
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "Add" : "Skip");
        app.startSession();
        QFile log(session().dataDirectory + "/session.jsonl");
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write(agentLine("while recording"));
        log.flush();
        app->stopSession();
        log.write(agentLine("after the stop"));
        log.close();
        // No turn of the event loop between the writes and the end.
        const QString started = session().directory;
        const QString directory = rename ? app->renameSession(QStringLiteral("Standup"), QStringLiteral("Work"))
                                         : (app->finalizeSession(), started);
        const QString markdown = readText(directory + "/Session.md");
        EXPECT_TRUE(markdown.contains("> **[claude]** while recording")) << markdown.toStdString();
        EXPECT_TRUE(markdown.contains("> **[claude]** after the stop")) << markdown.toStdString();
    }
}

// An agent that writes the log anew in place (the same file emptied and written again) leaving
// out two of its notes and adding one, then appends two more: the transcript shows every note
// the log holds, and the two left out as well, each once.
TEST_F(AppStateSession, SessionMdHoldsEveryNoteOfALogWrittenAnewInPlace)
{
    using SessionLogFiles::agentNoteLine;
    const auto shows = [this](const QString &text) { return agentNotesOf(app->events(), text) > 0; };
    app.startSession();
    const Session started = session();
    const QString log = started.dataDirectory + "/session.jsonl";
    for (const char *text : {"N1", "N2", "N3", "N4", "N5", "N6"})
        SessionLogFiles::appendBytes(log, agentNoteLine(text));
    ASSERT_TRUE(app.waitFor([&] { return shows("N6"); }));

    QByteArray rewritten = SessionLogFiles::bytesOf(log);
    rewritten.replace(agentNoteLine("N5"), "").replace(agentNoteLine("N6"), "");
    SessionLogFiles::writeBytes(log, rewritten + agentNoteLine("X"));
    EXPECT_TRUE(app.waitFor([&] { return shows("X"); })) << "the live view shows the new log's note";
    SessionLogFiles::appendBytes(log, agentNoteLine("Y"));
    SessionLogFiles::appendBytes(log, agentNoteLine("Z"));
    app->stopSession();
    app->finalizeSession();

    const QString markdown = readText(started.directory + "/Session.md");
    for (const QString text : {"N1", "N2", "N3", "N4", "N5", "N6", "X", "Y", "Z"})
        EXPECT_EQ(markdown.count("> **[claude]** " + text + "\n"), 1) << text.toStdString() << " in\n"
                                                                      << markdown.toStdString();
}

// An agent that writes a note again on a line of its own, after the live view showed the first
// copy, and a note twice in one write; the same text typed twice: the transcript at the stop shows
// each note as often as the log holds it.
TEST_F(AppStateSession, SessionMdShowsANoteAsOftenAsTheLogHoldsIt)
{
    using SessionLogFiles::agentNoteLine;
    const auto shown = [this](const QString &text) { return agentNotesOf(app->events(), text); };
    app.startSession();
    const Session started = session();
    const QString log = started.dataDirectory + "/session.jsonl";
    SessionLogFiles::appendBytes(log, agentNoteLine("Tests pass"));
    ASSERT_TRUE(app.waitFor([&] { return shown("Tests pass") == 1; }));
    SessionLogFiles::appendBytes(log, agentNoteLine("Tests pass"));
    EXPECT_TRUE(app.waitFor([&] { return shown("Tests pass") == 2; }))
        << "the live view shows the second copy";
    SessionLogFiles::appendBytes(log, agentNoteLine("Build is green") + agentNoteLine("Build is green"));
    app->insertNote(QStringLiteral("same text"));
    app->insertNote(QStringLiteral("same text"));
    SessionLogFiles::appendBytes(log, agentNoteLine("Tests pass")); // read by the stop only
    app->stopSession();
    app->finalizeSession();

    const QString markdown = readText(started.directory + "/Session.md");
    const QByteArray logged = SessionLogFiles::bytesOf(log);
    const struct
    {
        QString shownAs;
        QByteArray line;
        qsizetype times;
    } notes[] = {{"> **[claude]** Tests pass\n", agentNoteLine("Tests pass"), 3},
                 {"> **[claude]** Build is green\n", agentNoteLine("Build is green"), 2},
                 {"> same text\n", "\"text\":\"same text\"", 2}};
    for (const auto &note : notes) {
        ASSERT_EQ(logged.count(note.line), note.times) << logged.toStdString();
        EXPECT_EQ(markdown.count(note.shownAs), note.times) << note.shownAs.toStdString() << " in\n"
                                                            << markdown.toStdString();
    }
}

// The data folder removed while recording: the next event makes the log anew at its place, and
// the panel says so.
TEST_F(AppStateSession, ALogRemovedWhileRecordingIsWrittenAnewAndThePanelSaysSo)
{
    app.startSession();
    const Session s = session();
    ASSERT_TRUE(QDir(s.dataDirectory).removeRecursively());
    app->insertNote(QStringLiteral("after the removal"));
    EXPECT_EQ(app->sessionError(), "The session log was removed or replaced and is being written anew");
    const QList<SessionEvent> log = readLog(s.dataDirectory);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].as<UserNoteEvent>()->text, "after the removal");
    EXPECT_TRUE(QFileInfo(s.dataDirectory + "/CLAUDE.md").isFile());
}

TEST_F(AppStateSession, FinalizeWithoutASessionWritesNothing)
{
    const QStringList before = QDir(app.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    app->finalizeSession();
    EXPECT_EQ(QDir(app.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(app->showRenameSheet());
    EXPECT_TRUE(app->renameSession("Standup", "Work").isEmpty());
}

TEST_F(AppStateSession, RenameMovesBothSidesAndRemovesOnlyEmptyTopicFolders)
{
    // Another session keeps the old topic folder on the sessions side; a hidden entry keeps it on
    // the data side (nothing hidden is ever thrown away).
    QDir(app.root()).mkpath("sessions/Untitled/2026-01-01_090000_Other_abcd");
    QDir(app.root()).mkpath("data/Untitled");
    QFile hidden(app.root() + "/data/Untitled/.notes");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    QDir(app.root()).mkpath("sessions/Lone");
    app.startSession(QStringLiteral("Untitled"), QStringLiteral("Lone"));
    app->stopSession();
    const Session first = session();
    const QString moved = app->renameSession(QStringLiteral("Standup"), QStringLiteral("Work"));

    const QString date = sessionDateFormatter().string(first.created);
    const QString newName = QFileInfo(moved).fileName();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(date) + "_Standup_[a-z0-9]{4}$").match(newName).hasMatch())
        << newName.toStdString();
    EXPECT_EQ(relative(app, moved), "sessions/Work/" + newName);
    EXPECT_TRUE(QFileInfo(moved + "/images").isDir());
    EXPECT_TRUE(QFileInfo::exists(moved + "/Session.md"));
    const QString newData = app.root() + "/data/Work/" + newName;
    EXPECT_FALSE(QFileInfo::exists(first.directory));
    EXPECT_FALSE(QFileInfo::exists(first.dataDirectory));
    EXPECT_FALSE(QFileInfo::exists(app.root() + "/sessions/Lone")); // emptied, removed
    EXPECT_FALSE(QFileInfo::exists(app.root() + "/data/Lone"));

    const QList<SessionEvent> log = readLog(newData);
    EXPECT_EQ(log.first().as<SessionStartEvent>()->title, "Untitled"); // the start keeps its names
    EXPECT_EQ(log.last().as<SessionEndEvent>()->imagesDir, "sessions/Work/" + newName + "/images");
    EXPECT_TRUE(readText(moved + "/Session.md").contains("data/Work/" + newName + "/session.jsonl"));
    EXPECT_FALSE(app->currentSession());
    EXPECT_FALSE(app->showRenameSheet());
    EXPECT_TRUE(app->sessionError().isNull());

    // Renaming a session of the topic with another session or a hidden entry keeps that folder.
    app.startSession();
    app->stopSession();
    app->renameSession(QStringLiteral("Later"), QStringLiteral("Work"));
    EXPECT_TRUE(QFileInfo(app.root() + "/sessions/Untitled").isDir());
    EXPECT_TRUE(QFileInfo(app.root() + "/data/Untitled/.notes").exists());
}

// A move that fails leaves the end event and the transcript naming where the session really is.
TEST_F(AppStateSession, AFailedMoveLeavesTheFilesNamingWhereTheSessionIs)
{
    struct Case
    {
        const char *blocked; // a file where the new topic folder would go
        bool sessionsMoved;
    };
    for (const Case c : {Case{"sessions/Work", false}, Case{"data/Work", true}}) {
        AppStateHarness fresh;
        fresh.loadModel();
        QDir(fresh.root()).mkpath(QFileInfo(c.blocked).path());
        QFile blocker(fresh.root() + "/" + c.blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        fresh.startSession();
        fresh->stopSession();
        const Session s = *fresh->currentSession();
        const QString returned = fresh->renameSession(QStringLiteral("Standup"), QStringLiteral("Work"));

        EXPECT_TRUE(fresh->sessionError().startsWith("Session saved but could not move to Work/Standup: "))
            << fresh->sessionError().toStdString();
        EXPECT_FALSE(fresh->currentSession());
        const QString directory = c.sessionsMoved ? returned : s.directory;
        EXPECT_EQ(QFileInfo::exists(s.directory), !c.sessionsMoved) << c.blocked;
        EXPECT_TRUE(QFileInfo(directory + "/images").isDir()) << c.blocked;
        EXPECT_TRUE(QFileInfo::exists(directory + "/Session.md")) << c.blocked;
        EXPECT_EQ(returned, directory) << c.blocked;
        // The data side never moved: the log and the transcript say so.
        const QList<SessionEvent> log = readLog(s.dataDirectory);
        EXPECT_EQ(log.last().as<SessionEndEvent>()->imagesDir, relative(fresh, directory) + "/images") << c.blocked;
        EXPECT_TRUE(readText(directory + "/Session.md").contains(relative(fresh, s.dataDirectory) + "/session.jsonl"))
            << c.blocked;
    }
}

TEST_F(AppStateSession, ResumeContinuesTheSameLogAndTheTime)
{
    app.startSession();
    app.scheduler.advance(2s);
    app->stopSession();
    app.scheduler.advance(30s);
    app.resume();
    EXPECT_TRUE(app->isRecording());
    EXPECT_TRUE(app->isPillExpanded());
    EXPECT_FALSE(app->showRenameSheet());
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 2);
    app.scheduler.advance(1s);
    EXPECT_DOUBLE_EQ(app->elapsedTime(), 3);
    EXPECT_EQ(app.logTypes(), QStringList{"session_start"}); // no event of its own
    app.speak(QStringLiteral("after the break"));
    app.transcriber()->partial(QStringLiteral("still pending"));
    app->stopSession();
    EXPECT_EQ(app.logTypes(), (QStringList{"session_start", "transcription_chunk", "transcription_chunk"}));
    EXPECT_TRUE(app->showRenameSheet());

    AppStateHarness idle;
    idle->resumeCurrentSession();
    EXPECT_FALSE(idle->isRecording());
}

TEST_F(AppStateSession, AFailedResumeKeepsRecording)
{
    app.startSession();
    app->stopSession();
    app.systemSpeech->available = false;
    app.engines->engine->recorder().startError = QStringLiteral("Device busy");
    app.resume();
    EXPECT_TRUE(app->isRecording());
    EXPECT_EQ(app->sessionError(), "Failed to resume: Device busy");
}

TEST_F(AppStateSession, InterruptedSessionsAreListed)
{
    app.checkForInterruptedSessions();
    EXPECT_FALSE(app->showRecoveryPrompt());
    app.startSession();
    app.checkForInterruptedSessions(); // this session has no end yet
    EXPECT_EQ(app->interruptedSessionDirs(), QStringList{session().dataDirectory});
    EXPECT_TRUE(app->showRecoveryPrompt());
}

// The scan reads every old log, which may take long: it runs off the main thread, and a session
// opened while it reads is not taken for one that was interrupted.
TEST_F(AppStateSession, TheInterruptedSessionScanLeavesTheMainThreadFree)
{
    const QString folder = app.root() + "/data/Topic/2024-01-02_030405_Talk_abcd";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(app.root() + "/data/Untitled")); // the topic of earlier sessions
    QFile log(folder + "/session.jsonl");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(R"({"audio_source":"Mic","hushengine_model":"m","language":"en","status":"recording","timestamp":"2024-01-02T03:04:05Z","title":"Talk","topic":"Topic","type":"session_start","version":1})"
              "\n");
    log.close();
    HeldLaunchScan held(app, folder);

    bool done = false;
    app->checkForInterruptedSessions([&] { done = true; });
    EXPECT_FALSE(held.passed()) << "the call returned only once the log was read";
    ASSERT_TRUE(held.waitUntilHeld());
    app.startSession(); // its log, in "Untitled", is read after the held one
    held.release();
    ASSERT_TRUE(app.waitFor([&] { return done; }));
    EXPECT_EQ(app->interruptedSessionDirs(), QStringList{folder});
}

// MARK: - Interleavings at the start's suspension points

TEST_F(AppStateSession, AStopDuringTheSystemAudioPauseEndsTheStartThere)
{
    app->setAudioCaptureMode(AudioCaptureMode::both);
    bool done = false;
    app->startSession("Untitled", "Untitled", [&] { done = true; });
    EXPECT_EQ(app.audio->runningOutputCaptureCount(), 1);
    app->stopSession();
    app.scheduler.advance(AppState::systemAudioSettlePause);
    ASSERT_TRUE(app.waitFor([&] { return done; }));
    app.settle();
    EXPECT_EQ(app.transcribersMade(), 0);
    EXPECT_FALSE(app->transcriptionService()->isTranscribing());
    EXPECT_EQ(app.audio->runningOutputCaptureCount(), 0);
    EXPECT_TRUE(app->showRenameSheet());

    // The device handler is back: after a resume, a choice of the user's restarts streaming.
    app.resume();
    const int before = app.transcribersMade();
    app->audioDeviceManager()->setSelectedDeviceID(9);
    ASSERT_TRUE(app.waitFor([&] { return app.transcribersMade() > before; }));
}

TEST_F(AppStateSession, AStopBeforeTheStreamingStartRunsWins)
{
    for (const AudioCaptureMode mode : {AudioCaptureMode::micOnly, AudioCaptureMode::both}) {
        app->setAudioCaptureMode(mode);
        bool done = false;
        app->startSession("Untitled", "Untitled", [&] { done = true; });
        if (mode == AudioCaptureMode::both)
            app.scheduler.advance(AppState::systemAudioSettlePause); // the start dispatches streaming here
        app->stopSession(); // on the same turn: the pool may not have begun the start
        ASSERT_TRUE(app.waitFor([&] { return done; }));
        app.settle();
        EXPECT_FALSE(app->transcriptionService()->isTranscribing()) << rawValue(mode).toStdString();
        EXPECT_FALSE(app->transcriptionService()->hasTranscriptionTask()) << rawValue(mode).toStdString();
        const auto transcriber = app.transcriber();
        EXPECT_TRUE(!transcriber || transcriber->stopped) << rawValue(mode).toStdString();
        app->finalizeSession();
    }
}

// A stop and a new start while the first start still waits for the microphone permission: the new
// start installs its handlers while the first reports its refusal from the pool. The answer comes
// from outside the program, ordered with nothing the state does, so the probe waits on a flag that
// carries no ordering; under ThreadSanitizer this shows whether the hand-over is safe.
TEST_F(AppStateSession, AStopAndStartDuringThePermissionProbeHandsTheCallbacksOverSafely)
{
    app.permissions->microphone = MicrophoneAuthorization::denied;
    std::atomic<int> probes{0};
    std::atomic<bool> probing{false};
    std::atomic<bool> answered{false};
    app.permissions->onRequestRecordPermission = [&] {
        if (probes++ > 0)
            return;
        probing = true;
        while (!answered.load(std::memory_order_relaxed))
            std::this_thread::yield();
    };
    bool firstDone = false;
    app->startSession("Untitled", "Untitled", [&] { firstDone = true; });
    ASSERT_TRUE(app.waitFor([&] { return probing.load(); }));

    app->stopSession();
    app->finalizeSession();
    app.startSession(QStringLiteral("Second"), QStringLiteral("Untitled"));
    answered.store(true, std::memory_order_relaxed);
    ASSERT_TRUE(app.waitFor([&] { return firstDone; }));

    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(app->isRecording());
    EXPECT_EQ(session().title, "Second");
    EXPECT_EQ(app->sessionError(), "Microphone access denied. Grant permission in System Settings > "
                                   "Privacy & Security > Microphone.");
}

// A start while the sheet of the last session is still up ends that session first.
TEST_F(AppStateSession, AStartWhileTheSheetIsPendingFinalizesTheEarlierSession)
{
    app.startSession();
    app.speak(QStringLiteral("first session words"));
    app->stopSession();
    const Session first = session();
    app.startSession(QStringLiteral("Second"), QStringLiteral("Untitled"));

    EXPECT_EQ(typesOf(readLog(first.dataDirectory)).last(), "session_end");
    EXPECT_TRUE(readText(first.directory + "/Session.md").contains("first session words"));
    EXPECT_FALSE(app->showRenameSheet());
    EXPECT_TRUE(app->isRecording());
    EXPECT_EQ(session().title, "Second");
    EXPECT_NE(session().id, first.id);
}

} // namespace
