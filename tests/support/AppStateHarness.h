#pragma once

#include "Models/AppState.h"
#include "support/FakeAppRegistry.h"
#include "support/FakeAudioSystem.h"
#include "support/FakePasteboard.h"
#include "support/FakePermissions.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeScreenCapturer.h"
#include "support/FakeSystemSpeech.h"
#include "support/FakeSpeechEngine.h"
#include "support/FakeUrlOpener.h"
#include "support/ManualScheduler.h"

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>

// A microphone transcriber whose results the test speaks: the transcription service hands its
// confirmed (final) results to the application state exactly as the system's analyzer would.
class ScriptedMicTranscriber : public MicSpeechTranscribing
{
public:
    explicit ScriptedMicTranscriber(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}
    void start() override {}
    void stop() override { stopped = true; }

    // Called from any thread, as the analyzer's own thread would.
    void final(const QString &text, double confidence = 0.9) { m_callbacks.onFinal(text, confidence); }
    void partial(const QString &text, double confidence = 0.5) { m_callbacks.onPartial(text, confidence); }
    void error(const QString &message) { m_callbacks.onError(message); }

    std::atomic<bool> stopped{false};

private:
    Callbacks m_callbacks;
};

// An AppState on fakes: a storage root in a temporary folder, settings cleared, a manual
// scheduler (and a boot clock over it for the elapsed time), a fake engine, audio system, screen and clipboard, and a microphone transcriber the
// test speaks through. The companion server does not listen (its callbacks are called directly).
// Settings stored before the state is made, after everything else is cleared.
using StoredSettings = QVariantMap;

class AppStateHarness
{
public:
    // installedApps: bundle identifiers the application registry finds.
    explicit AppStateHarness(const StoredSettings &settings = {}, const QStringList &installedApps = {});
    AppStateHarness(const AppStateHarness &) = delete;
    AppStateHarness &operator=(const AppStateHarness &) = delete;
    ~AppStateHarness();

    AppState &state() { return *m_state; }
    AppState *operator->() { return m_state.get(); }
    QString root() const { return m_root.path(); }

    // Loads the fake model and waits until the load has ended.
    void loadModel();
    // Starts a session and runs the clock and the event loop until the start has gone as far as
    // it goes (through the 0.3-second pause in modes with system audio).
    void startSession(const QString &title = QStringLiteral("Untitled"), const QString &topic = QStringLiteral("Untitled"));
    void resume();
    // Scans for interrupted sessions and waits until the list is in the state.
    void checkForInterruptedSessions();
    // Takes the state down now, as a quit does; the storage root and the fakes stay.
    void destroyState();
    // Runs the event loop until queued work (segments, errors, streaming starts) has arrived.
    void settle();
    // Runs the event loop until condition holds; false after a generous limit.
    bool waitFor(const std::function<bool()> &condition);

    // The transcriber the last streaming start made (null before).
    std::shared_ptr<ScriptedMicTranscriber> transcriber() const;
    int transcribersMade() const { return m_transcribersMade.load(); }
    // Speaks a final result and waits until its event reached the log.
    void speak(const QString &text);

    // The log of the open (or last) session, line by line, as JSON objects.
    QList<QVariantMap> logLines() const;
    QStringList logTypes() const;

    ManualScheduler scheduler;
    // The session's elapsed time is measured on it: the scheduler's clock plus the suspends.
    ManualBootClock bootClock{scheduler.clock()};
    std::shared_ptr<FakeSpeechEngineFactory> engines = std::make_shared<FakeSpeechEngineFactory>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeSystemSpeech> systemSpeech = std::make_shared<FakeSystemSpeech>();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<FakeScreenCapturer> screen = std::make_shared<FakeScreenCapturer>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeProcessRunner> processes = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeAppRegistry> apps = std::make_shared<FakeAppRegistry>();
    std::shared_ptr<FakeUrlOpener> urls = std::make_shared<FakeUrlOpener>();
    // Called on the launch scan's thread before it reads each log; set before the scan starts. The
    // scan may go on after the harness, so what it calls must hold what it uses.
    std::shared_ptr<std::function<void(const QString &log)>> beforeScanReadsLog =
        std::make_shared<std::function<void(const QString &log)>>();

private:
    void waitForStart(const bool &done);

    QTemporaryDir m_root;
    mutable std::mutex m_mutex;
    std::shared_ptr<ScriptedMicTranscriber> m_transcriber;
    std::atomic<int> m_transcribersMade{0};
    std::unique_ptr<AppState> m_state;
};

// Collects the log lines of one logging category while it lives ("com.pallwyn.app.AppState" by
// default), debug lines included.
class LogCapture
{
public:
    explicit LogCapture(const char *category = "com.pallwyn.app.AppState");
    ~LogCapture();
    QStringList lines() const;
    // Lines that begin with prefix.
    QStringList linesStartingWith(const QString &prefix) const;
};
