#pragma once

#include "Extensions/BoundedWaitWorker.h"
#include "Extensions/Clock.h"
#include "Extensions/LanguageChangeWatcher.h"
#include "Extensions/Scheduler.h"
#include "Models/AudioSource.h"
#include "Models/LayoutMode.h"
#include "Models/PreferredTerminal.h"
#include "Models/Session.h"
#include "Models/StorageRootMover.h"
#include "Models/SessionEvent.h"
#include "Services/Audio/AudioDeviceManager.h"
#include "Services/Companion/CompanionServer.h"
#include "Services/Screenshot/ScreenshotService.h"
#include "Services/Session/EventDeduplicator.h"
#include "Services/Session/EventTransforms.h"
#include "Services/Session/MarkdownGenerator.h"
#include "Services/Session/SessionStore.h"
#include "Services/Session/SessionStoreLaunchScan.h"
#include "Services/SystemSpeech/MicSpeechTranscribing.h"
#include "Services/Transcription/TranscriptionService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class AppRegistry;
class AudioServerMonitor;
class AudioSystem;
class CodingAgentLauncher;
class Error;
class Pasteboard;
class ProcessRunner;
class UrlOpener;
class Permissions;
class ScreenCapturer;
class SpeechEngineFactory;
class SystemAudioCapture;
class SystemSpeech;

// The one observable state object of the application: it owns every service, holds the persisted
// settings, the model-loading state, the open session with its recording state and the flags that
// choose what the floating panel shows, and runs every session operation.
//
// Thread: the main thread. Every property is read and changed there and every change signal is
// emitted there; the operations are called there. Work that blocks (model load, streaming start)
// runs on the state's own thread pool and comes back through runOnMain.
//
// Optional texts (modelError, sessionError) are a null QString when there is none.
class AppState : public QObject
{
    Q_OBJECT

    // Settings: every assignment is stored, also of the value already held; observers hear only of
    // a change. Enumerations appear to QML by their stored raw texts.
    Q_PROPERTY(QString layoutMode READ layoutModeRaw WRITE setLayoutModeRaw NOTIFY layoutModeChanged)
    Q_PROPERTY(QString appLanguage READ appLanguage WRITE setAppLanguage NOTIFY appLanguageChanged)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY selectedLanguageChanged)
    Q_PROPERTY(QString audioCaptureMode READ audioCaptureModeRaw WRITE setAudioCaptureModeRaw
                   NOTIFY audioCaptureModeChanged)
    Q_PROPERTY(QString preferredTerminal READ preferredTerminalRaw WRITE setPreferredTerminalRaw
                   NOTIFY preferredTerminalChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)
    Q_PROPERTY(QStringList supportedTranscriptionLanguages READ supportedTranscriptionLanguages CONSTANT)

    // The services, fixed for the life of the state.
    Q_PROPERTY(SessionStore *sessionStore READ sessionStore CONSTANT)
    Q_PROPERTY(TranscriptionService *transcriptionService READ transcriptionService CONSTANT)
    Q_PROPERTY(ScreenshotService *screenshotService READ screenshotService CONSTANT)
    Q_PROPERTY(AudioDeviceManager *audioDeviceManager READ audioDeviceManager CONSTANT)
    Q_PROPERTY(CompanionServer *companionServer READ companionServer CONSTANT)

    // The speech model.
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(bool isModelLoading READ isModelLoading NOTIFY isModelLoadingChanged)
    Q_PROPERTY(double modelLoadingProgress READ modelLoadingProgress NOTIFY modelLoadingProgressChanged)
    Q_PROPERTY(QString modelError READ modelError NOTIFY modelErrorChanged)
    Q_PROPERTY(QString selectedModel READ selectedModel NOTIFY selectedModelChanged)

    // The session and the panel's pages.
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool hasCurrentSession READ hasCurrentSession NOTIFY currentSessionChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPillExpanded READ isPillExpanded WRITE setIsPillExpanded NOTIFY isPillExpandedChanged)
    Q_PROPERTY(double elapsedTime READ elapsedTime NOTIFY elapsedTimeChanged)
    Q_PROPERTY(QString elapsedTimeString READ elapsedTimeString NOTIFY elapsedTimeChanged)
    Q_PROPERTY(bool showRenameSheet READ showRenameSheet NOTIFY showRenameSheetChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showExportView READ showExportView WRITE setShowExportView NOTIFY showExportViewChanged)
    Q_PROPERTY(bool showRecoveryPrompt READ showRecoveryPrompt NOTIFY showRecoveryPromptChanged)
    Q_PROPERTY(QStringList interruptedSessionDirs READ interruptedSessionDirs NOTIFY interruptedSessionDirsChanged)
    Q_PROPERTY(QString sessionError READ sessionError NOTIFY sessionErrorChanged)
    Q_PROPERTY(double systemAudioStartTime READ systemAudioStartTime NOTIFY systemAudioStartTimeChanged)
    Q_PROPERTY(bool micPermissionGranted READ micPermissionGranted NOTIFY micPermissionGrantedChanged)
    Q_PROPERTY(QString storageRootDisplay READ storageRootDisplay WRITE setStorageRootDisplay
                   NOTIFY storageRootDisplayChanged)
    Q_PROPERTY(bool screenshotSuccess READ screenshotSuccess NOTIFY screenshotSuccessChanged)

public:
    // What the state is built on. The composition in App/ fills it with the real Linux backends;
    // tests fill it with fakes. Unset members: no such backend (no screenshots, no paste, the
    // companion server never listens).
    struct Environment
    {
        std::shared_ptr<SpeechEngineFactory> speechEngineFactory;
        std::shared_ptr<Permissions> permissions;
        std::shared_ptr<SystemSpeech> systemSpeech;
        MicSpeechTranscriberFactory micSpeechTranscriberFactory;
        std::shared_ptr<AudioSystem> audioSystem;
        CompanionServer::Environment companion;
        std::shared_ptr<ScreenCapturer> screenCapturer;
        std::shared_ptr<Pasteboard> pasteboard;
        // The outside programs and applications of the coding-agent launch, and the desktop's
        // opener of folders and URLs. Without an application registry no terminal is installed.
        std::shared_ptr<ProcessRunner> processRunner;
        std::shared_ptr<AppRegistry> appRegistry;
        std::shared_ptr<UrlOpener> urlOpener;
        // The delays of the tick, the checkmark, the pauses and the retries; Scheduler::main() when unset.
        Scheduler *scheduler = nullptr;
        // What the elapsed recording time is measured on: a clock that goes on counting while the
        // computer sleeps and never jumps when the wall clock is set (the application passes
        // LinuxBootClock). The scheduler's clock when unset. Must outlive the state.
        const Clock *sessionClock = nullptr;
        // How long device notices and outside writes to the log must settle.
        std::chrono::milliseconds deviceChangeDebounce{200};
        std::chrono::milliseconds logWatchDebounce{300};
        // Called on the launch scan's thread before it reads each log; for tests that act while
        // the scan is under way.
        std::function<void(const QString &log)> beforeScanReadsLog;
    };

    // Pauses and windows of the session operations.
    static constexpr std::chrono::milliseconds systemAudioSettlePause{300};
    static constexpr std::chrono::milliseconds screenshotCheckmarkDuration{1500};
    static constexpr std::chrono::milliseconds systemAudioSettleWindow{2000};

    // The banner while the audio server is gone during a session (an interface label).
    static constexpr const char *audioServerLostLabel =
        QT_TRANSLATE_NOOP("L", "Audio server unavailable. Transcription paused, reconnecting...");

    explicit AppState(Environment environment, QObject *parent = nullptr);
    ~AppState() override;

    static QStringList supportedLanguages();
    static QStringList supportedTranscriptionLanguages();

    // MARK: Settings
    LayoutMode layoutMode() const { return m_layoutMode; }
    void setLayoutMode(LayoutMode mode);
    QString appLanguage() const { return m_appLanguage; }
    void setAppLanguage(const QString &language);
    QString selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const QString &language);
    AudioCaptureMode audioCaptureMode() const { return m_audioCaptureMode; }
    void setAudioCaptureMode(AudioCaptureMode mode);
    PreferredTerminal preferredTerminal() const { return m_preferredTerminal; }
    void setPreferredTerminal(PreferredTerminal terminal);
    QString preferredTerminalRaw() const { return rawValue(m_preferredTerminal); }
    void setPreferredTerminalRaw(const QString &terminal);
    // The installed terminals by their raw values, in case order, worked out anew at each call;
    // the views offer no coding-agent entry when it is empty.
    Q_INVOKABLE QStringList installedTerminals() const;

    // MARK: Services
    SessionStore *sessionStore() const { return m_sessionStore.get(); }
    TranscriptionService *transcriptionService() const { return m_transcriptionService.get(); }
    ScreenshotService *screenshotService() const { return m_screenshotService.get(); }
    AudioDeviceManager *audioDeviceManager() const { return m_audioDeviceManager.get(); }
    AudioServerMonitor *audioServerMonitor() const { return m_audioServerMonitor.get(); }
    const MarkdownGenerator &markdownGenerator() const { return m_markdownGenerator; }
    SystemAudioCapture *systemAudioCapture() const { return m_systemAudioCapture.get(); }
    CompanionServer *companionServer() const { return m_companionServer.get(); }

    // MARK: Speech model
    bool isModelLoaded() const { return m_isModelLoaded; }
    bool isModelLoading() const { return m_isModelLoading; }
    double modelLoadingProgress() const { return m_modelLoadingProgress; }
    QString modelError() const { return m_modelError; }
    QString selectedModel() const { return m_selectedModel; }
    bool micPermissionGranted() const { return m_micPermissionGranted; }

    // Loads the model named selectedModel; every outcome is published in the four model
    // properties. Returns at once while a load is under way. `done` (main thread) runs when this
    // call's load has ended, or at once when it did nothing.
    Q_INVOKABLE void loadModel() { loadModel({}); }
    void loadModel(std::function<void()> done);

    // MARK: Session state
    bool showOnboarding() const { return m_showOnboarding; }
    const std::optional<Session> &currentSession() const { return m_currentSession; }
    bool hasCurrentSession() const { return m_currentSession.has_value(); }
    bool isRecording() const { return m_isRecording; }
    bool isPillExpanded() const { return m_isPillExpanded; }
    void setIsPillExpanded(bool expanded);
    double elapsedTime() const { return m_elapsedTime; }
    // "%02d:%02d:%02d" of the whole hours, minutes and seconds (hours may take more digits).
    QString elapsedTimeString() const;
    static QString elapsedTimeString(double seconds);
    bool showRenameSheet() const { return m_showRenameSheet; }
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool shown);
    bool showExportView() const { return m_showExportView; }
    void setShowExportView(bool shown);
    bool showRecoveryPrompt() const { return m_showRecoveryPrompt; }
    QStringList interruptedSessionDirs() const { return m_interruptedSessionDirs; }
    QString sessionError() const { return m_sessionError; }
    // Seconds on the scheduler's steady clock at which system-audio capture last started; 0 before.
    double systemAudioStartTime() const { return m_systemAudioStartTime; }
    QString storageRootDisplay() const { return m_storageRootDisplay; }
    void setStorageRootDisplay(const QString &display);
    bool screenshotSuccess() const { return m_screenshotSuccess; }

    // The open session's events in log order without repeated transcription segments (window 10,
    // judged by the session's recorded language). Cached: worked out again only when the store's
    // event count, its last event's id or the recorded language changed, and then only for the
    // events appended since. eventsChanged tells readers to read again.
    const QList<SessionEvent> &events();

    // MARK: Labels
    // The interface label for its English wording, in the interface language: Qt's translation
    // context "L". The UI layer installs the translator of appLanguage when appLanguageChanged.
    Q_INVOKABLE QString L(const QString &key) const;
    // The code in runs of four characters from its start, joined by single spaces.
    Q_INVOKABLE static QString formatPairCode(const QString &code);

    // MARK: Session operations
    // Starts a session (folders, log, "session_start", tick, capture, streaming). Asynchronous:
    // returns at its first pause; failures show in sessionError. `done` (main thread) runs when the
    // start has gone as far as it goes.
    Q_INVOKABLE void startSession(const QString &title, const QString &topic) { startSession(title, topic, {}); }
    void startSession(const QString &title, const QString &topic, std::function<void()> done);
    // Ends recording, writes the pending text, opens the end-of-session sheet.
    Q_INVOKABLE void stopSession();
    // Writes "session_end" and Session.md, closes the log and clears the session.
    Q_INVOKABLE void finalizeSession();
    // Finalizes under new folder names and moves both folders there; returns the session's
    // sessions-side folder where it now is (empty when no session was open).
    Q_INVOKABLE QString renameSession(const QString &title, const QString &topic);
    // Continues the stopped session in the same log. Asynchronous like startSession.
    Q_INVOKABLE void resumeCurrentSession() { resumeCurrentSession({}); }
    void resumeCurrentSession(std::function<void()> done);
    // Lists the data folders of sessions that never ended, and writes the transcript of every
    // earlier session that ended without one (removing what its interrupted writes left behind).
    // Asynchronous: the logs are read and the files written on a worker that a quit does not wait
    // for long; `done` (main thread) runs once the list is in interruptedSessionDirs and those
    // transcripts are written.
    Q_INVOKABLE void checkForInterruptedSessions() { checkForInterruptedSessions({}); }
    void checkForInterruptedSessions(std::function<void()> done);

    // MARK: Notes and images
    Q_INVOKABLE void insertNote(const QString &text);
    // Asynchronous: `done` (main thread) runs when the screenshot is written, or has failed silently.
    Q_INVOKABLE void captureFullScreenshot() { captureFullScreenshot({}); }
    void captureFullScreenshot(std::function<void()> done);
    // Pastes the first image of the environment's pasteboard, or of the one given.
    Q_INVOKABLE void pasteImage();
    void pasteImage(const Pasteboard &pasteboard);

    // MARK: Storage root and coding agent
    // Moves the data to the new root: a null failure when it is the root now, with a notice of any
    // items that stayed at the old root.
    StorageRootMover::Result changeStorageRoot(const QString &newRoot);
    Q_INVOKABLE void openSessionInFinder();
    Q_INVOKABLE void openSessionInClaudeCode();
    Q_INVOKABLE void openTerminal(const QString &folder);

    // MARK: Onboarding
    Q_INVOKABLE void completeOnboarding();

signals:
    void layoutModeChanged();
    // Also the hook for the UI layer to install the translator of the new language.
    void appLanguageChanged(const QString &language);
    void selectedLanguageChanged();
    void audioCaptureModeChanged();
    void preferredTerminalChanged();
    void isModelLoadedChanged();
    void isModelLoadingChanged();
    void modelLoadingProgressChanged();
    void modelErrorChanged();
    void selectedModelChanged();
    void showOnboardingChanged();
    void currentSessionChanged();
    void isRecordingChanged();
    void isPillExpandedChanged();
    void elapsedTimeChanged();
    void showRenameSheetChanged();
    void showSettingsChanged();
    void showExportViewChanged();
    void showRecoveryPromptChanged();
    void interruptedSessionDirsChanged();
    void sessionErrorChanged();
    void systemAudioStartTimeChanged();
    void micPermissionGrantedChanged();
    void storageRootDisplayChanged();
    void screenshotSuccessChanged();
    void eventsChanged();

private:
    // Settings (AppStateSettings.cpp).
    void readSettings();
    QString layoutModeRaw() const { return rawValue(m_layoutMode); }
    void setLayoutModeRaw(const QString &raw);
    QString audioCaptureModeRaw() const { return rawValue(m_audioCaptureMode); }
    void setAudioCaptureModeRaw(const QString &raw);

    // The panel's text for what could not be saved: the label (a key of context "L" with one %1)
    // with the reason; the console gets the whole error.
    QString saveFailure(const char *label, const Error &error) const;
    void reportSaveFailure(const char *label, const Error &error);

    // Field changes that notify only on a change.
    void setIsModelLoaded(bool value);
    void setIsModelLoading(bool value);
    void setModelLoadingProgress(double value);
    void setModelError(const QString &value);
    void setSelectedModel(const QString &value);
    void setMicPermissionGranted(bool value);
    void setCurrentSession(std::optional<Session> session);
    void setIsRecording(bool value);
    void setElapsedTime(double value);
    void setShowRenameSheet(bool value);
    void setSessionError(const QString &value);
    void setSystemAudioStartTime(double value);
    void setScreenshotSuccess(bool value);

    // Storage root and coding agent (AppStateEdges.cpp).
    void setupEdges();

    // Model loading (AppStateModelLoading.cpp).
    void handleModelState(const QString &state);

    // Session start (AppStateSessionStart.cpp).
    struct SessionFolders
    {
        QString directory;
        QString dataDirectory;
    };
    static SessionFolders sessionFolders(const QDateTime &created, const QString &title, const QString &topic,
                                         const QString &suffix);
    QString microphoneName() const;
    void startTimer();
    void tick();
    void installTranscriptionHandlers();
    // The capture and streaming of a start or a resume: system audio with its pause when the mode
    // asks for it, then streaming. A resume passes the microphone it read before any refresh.
    void startCaptureAndStreaming(uint64_t activity, std::optional<std::optional<uint32_t>> micReadBefore,
                                  const QString &failurePrefix, std::function<void()> done);
    // Runs the streaming start on the pool; `finished` gets the thrown error's description, if any,
    // and whether the transcription service reported a refusal meanwhile (main thread).
    using StreamingFinished = std::function<void(std::optional<QString> failure, bool refused)>;
    void startStreaming(std::optional<uint32_t> inputDeviceID, StreamingFinished finished);
    bool stillActive(uint64_t activity) const { return activity == m_activity && m_isRecording; }
    void suspendDeviceChangeHandler();
    void restoreDeviceChangeHandler();
    void appendConfirmedSegment(const SessionEvent &event);
    // Confirmed segments wait in a queue of their own until the main thread writes them, so that a
    // stop can write those already confirmed before the text it flushes (any thread / main thread).
    void queueConfirmedSegment(const SessionEvent &event);
    void writeConfirmedSegments();
    // Brings the cached view up to the store's list: only the new events when the list grew.
    void updateEventView(const QList<SessionEvent> &stored, const QString &language);
    void feedEventView(const SessionEvent &event);

    // Session end (AppStateSessionEnd.cpp).
    void writePendingTexts();
    // Writes "session_end" and, from every line the log then holds, Session.md; the texts of what
    // could not be written (none when both were).
    QStringList writeEndAndTranscript(const std::optional<QString> &imagesDir, const std::optional<QString> &dataPath,
                                      const QString &directory);
    void clearSessionState();

    // The launch scan (AppStateLaunchScan.cpp). ofThisRun: the sessions open as the scan began.
    void finishLaunchScan(uint64_t scan, const SessionStoreLaunchScan::Result &found, const QStringList &ofThisRun,
                          const std::function<void()> &done);
    void showInterruptedSessions(QStringList found);

    // Microphone change (AppStateMicrophoneChange.cpp).
    void setupDeviceChangeHandler();
    void handleDeviceChange(std::optional<uint32_t> deviceID, AudioDeviceManager::DeviceChangeReason reason);
    void handleMicrophoneLost();
    // A microphone whose recording ended on its own: what was under way then (the session's activity,
    // the last switch, the streaming) and how often it may still be tried again.
    struct MicrophoneLoss {
        uint64_t activity = 0;
        uint64_t lastSwitch = 0;
        uint64_t streaming = 0;
        int attemptsLeft = 0;
    };
    void scheduleMicrophoneReopen(MicrophoneLoss loss);
    void afterMicrophoneReopen(MicrophoneLoss loss, bool reopened);
    bool lossStillOpen(const MicrophoneLoss &loss) const;
    std::optional<double> secondsIntoSystemAudioSettling() const;
    void followMicrophoneOnceSettled(AudioDeviceManager::DeviceChangeReason reason, double sinceStart);
    void logMicrophoneChangeDetected(AudioDeviceManager::DeviceChangeReason reason, std::optional<uint32_t> deviceID) const;
    // Ends the switch under way and every check waiting to start one.
    void stopFollowingMicrophone();
    void startDeviceSwitch();
    void scheduleSwitchAttempt(int attempt, uint64_t switchID);
    void runSwitchAttempt(int attempt, uint64_t switchID);
    bool switchStillWanted(uint64_t switchID) const { return m_deviceSwitchTask == switchID && m_isRecording; }

    // The audio server going away and coming back (AppStateAudioServer.cpp).
    void setupAudioServerMonitor();
    void handleAudioServerLost();
    void handleAudioServerReturned();
    // The banner in the interface language; shown again in the new one after a language switch.
    void showAudioServerLoss();
    void retranslateAudioServerLoss();

    // Notes and images (AppStateNotes.cpp).
    void appendIgnoringFailure(const SessionEvent &event);
    bool isRecordingSession(const Session &session) const
    {
        return m_isRecording && m_currentSession && m_currentSession->id == session.id;
    }
    // The capture's failures that the person is told of go into sessionError; others are dropped.
    void showScreenshotFailure(std::exception_ptr error);
    // The note written, or its failure shown in sessionError.
    CompanionServer::Delivery storeNote(const QString &text);
    // Writes the image into the session's images folder and records it; whether the image was
    // written (its event may still have failed: the file stays with the session all the same).
    bool storeScreenshot(const Session &session, const QByteArray &png);
    void showScreenshotSuccess();
    void setupCompanionServer();
    // The phone's photo announcement written while recording, or its failure shown in sessionError.
    CompanionServer::Delivery storePhotoAnnouncement(const QString &filename);
    CompanionServer::Delivery receivePhoto(const QString &filename, const QByteArray &data);
    // The name a phone photo is written under: its own, unless an image this session made has it.
    QString photoFilename(const QString &imagesFolder, const QString &filename) const;
    std::optional<QVariantMap> sessionInfo() const;

    // Blocking work on the state's pool; the destructor waits for it.
    void runWork(std::function<void()> work);
    // From the pool: fn runs on the main thread unless the state is being taken down by then.
    void backOnMain(std::function<void()> fn);

    Environment m_environment;
    Scheduler &m_scheduler;
    const Clock &m_sessionClock;
    QThreadPool m_workers;

    // Fields: the settings, the services, the model state, the open session and the panel's flags.
    LayoutMode m_layoutMode = LayoutMode::horizontal;
    QString m_appLanguage = QStringLiteral("en");
    // Made in the constructor in this order; taken down in the destructor in the order that keeps
    // each service's users gone before it.
    std::unique_ptr<SessionStore> m_sessionStore;
    std::unique_ptr<TranscriptionService> m_transcriptionService;
    std::unique_ptr<ScreenshotService> m_screenshotService;
    std::unique_ptr<AudioDeviceManager> m_audioDeviceManager;
    MarkdownGenerator m_markdownGenerator;
    std::unique_ptr<SystemAudioCapture> m_systemAudioCapture;
    std::unique_ptr<AudioServerMonitor> m_audioServerMonitor;
    std::unique_ptr<CompanionServer> m_companionServer;
    std::unique_ptr<StorageRootMover> m_storageRootMover;
    std::unique_ptr<CodingAgentLauncher> m_codingAgentLauncher;
    bool m_isModelLoaded = false;
    bool m_isModelLoading = false;
    double m_modelLoadingProgress = 0;
    QString m_modelError;
    QString m_selectedModel;
    QString m_selectedLanguage = QStringLiteral("en");
    AudioCaptureMode m_audioCaptureMode = AudioCaptureMode::micOnly;
    PreferredTerminal m_preferredTerminal = PreferredTerminal::terminal;
    bool m_showOnboarding = true;
    std::optional<Session> m_currentSession;
    bool m_isRecording = false;
    std::optional<uint64_t> m_deviceSwitchTask; // the running switch's id
    Scheduler::Task m_deviceSwitchPause;
    Scheduler::Task m_microphoneLostCheck; // a recording's own end: its device tried again meanwhile
    Scheduler::Task m_settledMicrophoneCheck; // a report ignored after the system-audio start
    // The microphone the streaming in effect was started on (asked for; none: the system default).
    std::optional<uint32_t> m_streamingMicrophone;
    bool m_isPillExpanded = false;
    double m_elapsedTime = 0;
    bool m_showRenameSheet = false;
    bool m_showSettings = false;
    bool m_showExportView = false;
    bool m_showRecoveryPrompt = false;
    QStringList m_interruptedSessionDirs;
    QString m_sessionError;
    QString m_audioServerLossText; // the banner as last shown, to tell it from other errors
    LanguageChangeWatcher m_languageWatcher{[this] { retranslateAudioServerLoss(); }};
    double m_systemAudioStartTime = 0;
    bool m_micPermissionGranted = false;
    QList<SessionEvent> m_cachedEvents;
    qsizetype m_lastEventCount = -1;
    std::optional<QString> m_lastEventID;
    QString m_lastDedupLanguage;
    EventDeduplicator m_eventDeduplicator{QString(), EventTransforms::kTranscriptWindow};
    Scheduler::Task m_timerTask;
    std::optional<Clock::time_point> m_sessionStartTime; // on m_sessionClock
    QString m_storageRootDisplay;
    bool m_screenshotSuccess = false;
    Scheduler::Task m_screenshotSuccessTask;
    // What a failed screenshot put into sessionError, until a screenshot works; null for nothing.
    QString m_screenshotFailureMessage;

    // Raised by every start, stop and finalize: a continuation of an asynchronous operation that
    // finds another value has been overtaken and does nothing more.
    uint64_t m_activity = 0;
    bool m_tearingDown = false;
    // Asks the work that can end early (the launch scan) to end.
    std::stop_source m_stopWork;
    // The latest interrupted-session scan: an earlier one's result is dropped. While one runs, the
    // data folders of the sessions opened since it began, which it must not report.
    uint64_t m_interruptedScan = 0;
    std::optional<QStringList> m_openedDuringScan;
    // Where the launch scan runs; gone first when the state goes, waiting only briefly for it.
    std::unique_ptr<BoundedWaitWorker> m_launchScanWorker;
    uint64_t m_nextSwitchID = 0;
    int m_deviceHandlerSuspensions = 0;
    // Messages the transcription service reported so far: a streaming start that saw one come
    // was refused, though it returned normally.
    uint64_t m_streamingErrorCount = 0;
    // Confirmed segments the log refused, with the number of stored events they followed: they
    // stay in the view in their place.
    QList<std::pair<qsizetype, SessionEvent>> m_unwrittenEvents;
    std::mutex m_confirmedSegmentsMutex;
    QList<SessionEvent> m_confirmedSegments; // guarded by m_confirmedSegmentsMutex
    // Image names this session's screenshots and pastes were written under: a phone photo never
    // replaces one of them.
    QSet<QString> m_appMadeImages;
};
