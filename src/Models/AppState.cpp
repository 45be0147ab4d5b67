// Construction, the plain field changes, the labels and the elapsed-time text.
#include "Models/AppState.h"

#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Extensions/UserDefaults.h"
#include "Models/CodingAgentLauncher.h"
#include "Models/StorageRootMover.h"
#include "Services/Audio/AudioServerMonitor.h"
#include "Services/Audio/SystemAudioCapture.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcAppState, "com.pallwyn.app.AppState")

AppState::AppState(Environment environment, QObject *parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_scheduler(m_environment.scheduler ? *m_environment.scheduler : Scheduler::main()),
      m_sessionClock(m_environment.sessionClock ? *m_environment.sessionClock : m_scheduler.clock())
{
    m_workers.setObjectName(QStringLiteral("AppState workers"));

    readSettings();

    m_sessionStore = std::make_unique<SessionStore>(m_environment.logWatchDebounce);
    m_transcriptionService = std::make_unique<TranscriptionService>(
        m_environment.speechEngineFactory, m_environment.permissions, m_environment.systemSpeech);
    if (m_environment.micSpeechTranscriberFactory)
        m_transcriptionService->setMicSpeechTranscriberFactory(m_environment.micSpeechTranscriberFactory);
    m_screenshotService = std::make_unique<ScreenshotService>(m_environment.screenCapturer);
    m_audioDeviceManager =
        std::make_unique<AudioDeviceManager>(m_environment.audioSystem, m_environment.deviceChangeDebounce);
    m_systemAudioCapture = std::make_unique<SystemAudioCapture>(m_environment.audioSystem);
    m_audioServerMonitor = std::make_unique<AudioServerMonitor>(m_environment.audioSystem, m_scheduler);
    m_companionServer = std::make_unique<CompanionServer>(m_environment.companion);
    setupEdges();

    connect(m_sessionStore.get(), &SessionStore::eventsChanged, this, &AppState::eventsChanged);
    // Shown once for each time the log had to be made anew, or its path was taken by something else.
    connect(m_sessionStore.get(), &SessionStore::logReopened, this, [this] {
        setSessionError(L(QT_TRANSLATE_NOOP("L", "The session log was removed or replaced and is being written anew")));
    });
    connect(m_sessionStore.get(), &SessionStore::logPathLost, this, [this] {
        setSessionError(L(QT_TRANSLATE_NOOP(
            "L", "The session log's path no longer holds the log; events are still written to the original log file")));
    });

    m_storageRootDisplay = Storage::storageRootDisplay();
    if (m_environment.speechEngineFactory)
        setSelectedModel(m_environment.speechEngineFactory->recommendedModel());

    setupDeviceChangeHandler();
    setupAudioServerMonitor();
    setupCompanionServer();
}

AppState::~AppState()
{
    // Nothing may call back into the state while it goes: the callbacks installed on the services
    // hold it weakly, and work already under way on the pool is waited for before the services go.
    // That work may wait for the main thread itself (the model load reports its states there), so
    // events go on being processed meanwhile; what the pool hands back is dropped.
    m_tearingDown = true;
    stopFollowingMicrophone();
    m_timerTask.cancel();
    m_screenshotSuccessTask.cancel();
    m_audioDeviceManager->setOnDeviceChanged({});
    m_audioServerMonitor.reset();
    m_companionServer.reset();
    m_codingAgentLauncher.reset();
    m_transcriptionService->stopStreaming();
    m_stopWork.request_stop();
    // The launch scan holds nothing of the state; one stuck in the file system is not waited for.
    m_launchScanWorker.reset();
    while (!m_workers.waitForDone(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_systemAudioCapture->stopCapture();
    m_transcriptionService.reset(); // uses the capture until its loop has ended
    m_systemAudioCapture.reset();
    m_audioDeviceManager.reset();
    m_screenshotService.reset();
    m_sessionStore.reset();
}

QStringList AppState::supportedLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("zh-Hans")};
}

QStringList AppState::supportedTranscriptionLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("zh")};
}

void AppState::runWork(std::function<void()> work)
{
    m_workers.start(std::move(work));
}

void AppState::backOnMain(std::function<void()> fn)
{
    QPointer<AppState> self(this);
    runOnMain(self, [self, fn = std::move(fn)] {
        if (!self->m_tearingDown)
            fn();
    });
}

// MARK: - Fields that notify only on a change

namespace {

template <typename T, typename Signal>
void assign(AppState *state, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(state->*signal)();
}

// Optional texts: none (a null text) differs from an empty text.
bool sameOptionalText(const QString &a, const QString &b)
{
    return a.isNull() == b.isNull() && a == b;
}

} // namespace

void AppState::setIsModelLoaded(bool value) { assign(this, m_isModelLoaded, value, &AppState::isModelLoadedChanged); }
void AppState::setIsModelLoading(bool value) { assign(this, m_isModelLoading, value, &AppState::isModelLoadingChanged); }
void AppState::setModelLoadingProgress(double value)
{
    assign(this, m_modelLoadingProgress, value, &AppState::modelLoadingProgressChanged);
}
void AppState::setSelectedModel(const QString &value)
{
    assign(this, m_selectedModel, value, &AppState::selectedModelChanged);
}
void AppState::setMicPermissionGranted(bool value)
{
    assign(this, m_micPermissionGranted, value, &AppState::micPermissionGrantedChanged);
}
void AppState::setIsRecording(bool value) { assign(this, m_isRecording, value, &AppState::isRecordingChanged); }
void AppState::setIsPillExpanded(bool expanded)
{
    assign(this, m_isPillExpanded, expanded, &AppState::isPillExpandedChanged);
}
void AppState::setElapsedTime(double value) { assign(this, m_elapsedTime, value, &AppState::elapsedTimeChanged); }
void AppState::setShowRenameSheet(bool value)
{
    assign(this, m_showRenameSheet, value, &AppState::showRenameSheetChanged);
}
void AppState::setShowSettings(bool shown) { assign(this, m_showSettings, shown, &AppState::showSettingsChanged); }
void AppState::setShowExportView(bool shown)
{
    assign(this, m_showExportView, shown, &AppState::showExportViewChanged);
}
void AppState::setSystemAudioStartTime(double value)
{
    assign(this, m_systemAudioStartTime, value, &AppState::systemAudioStartTimeChanged);
}
void AppState::setStorageRootDisplay(const QString &display)
{
    assign(this, m_storageRootDisplay, display, &AppState::storageRootDisplayChanged);
}
void AppState::setScreenshotSuccess(bool value)
{
    assign(this, m_screenshotSuccess, value, &AppState::screenshotSuccessChanged);
}

void AppState::setModelError(const QString &value)
{
    if (sameOptionalText(m_modelError, value))
        return;
    m_modelError = value;
    emit modelErrorChanged();
}

void AppState::setSessionError(const QString &value)
{
    if (sameOptionalText(m_sessionError, value))
        return;
    m_sessionError = value;
    emit sessionErrorChanged();
}

void AppState::setCurrentSession(std::optional<Session> session)
{
    const bool same = session.has_value() == m_currentSession.has_value() &&
                      (!session || session->id == m_currentSession->id);
    m_currentSession = std::move(session);
    if (!same)
        emit currentSessionChanged();
}

// MARK: - Labels and texts

QString AppState::saveFailure(const char *label, const Error &error) const
{
    // The panel gives the reason in the file system's words; the console names the file too.
    const QString reason = error.domain() == QLatin1String("POSIX")
                               ? QString::fromLocal8Bit(std::strerror(error.code()))
                               : error.localizedDescription();
    qCWarning(lcAppState).noquote() << QString::fromUtf8(label).arg(error.localizedDescription());
    return QCoreApplication::translate("L", label).arg(reason);
}

void AppState::reportSaveFailure(const char *label, const Error &error)
{
    setSessionError(saveFailure(label, error));
}

QString AppState::L(const QString &key) const
{
    return QCoreApplication::translate("L", key.toUtf8().constData());
}

QString AppState::formatPairCode(const QString &code)
{
    QStringList runs;
    for (qsizetype start = 0; start < code.size(); start += 4)
        runs.append(code.mid(start, 4));
    return runs.join(QLatin1Char(' '));
}

QString AppState::elapsedTimeString() const
{
    return elapsedTimeString(m_elapsedTime);
}

QString AppState::elapsedTimeString(double seconds)
{
    const auto whole = static_cast<qint64>(std::trunc(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg((whole % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void AppState::completeOnboarding()
{
    assign(this, m_showOnboarding, false, &AppState::showOnboardingChanged);
    userDefaults()->setValue(QStringLiteral("hasCompletedOnboarding"), true);
}
