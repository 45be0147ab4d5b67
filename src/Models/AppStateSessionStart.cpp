// Session start, the elapsed-time tick, the transcription handlers, the capture and streaming start
// shared with the resume, and the live de-duplicated event view.
#include "Models/AppState.h"

#include "Extensions/DateFormatters.h"
#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Services/Audio/AudioServerMonitor.h"
#include "Services/Audio/SystemAudioCapture.h"

#include <QDir>
#include <QLoggingCategory>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcAppState)

namespace {

double secondsOf(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace

AppState::SessionFolders AppState::sessionFolders(const QDateTime &created, const QString &title,
                                                  const QString &topic, const QString &suffix)
{
    const QString sessionFolder = sessionDateFormatter().string(created) + QLatin1Char('_') +
                                  Storage::sanitizePathComponent(title) + QLatin1Char('_') + suffix;
    const QString topicFolder = Storage::sanitizePathComponent(topic);
    const QDir root(Storage::pallwynRoot());
    return {root.filePath(QStringLiteral("sessions/%1/%2").arg(topicFolder, sessionFolder)),
            root.filePath(QStringLiteral("data/%1/%2").arg(topicFolder, sessionFolder))};
}

QString AppState::microphoneName() const
{
    const std::optional<AudioDeviceManager::AudioDevice> device = m_audioDeviceManager->selectedDevice();
    return device ? device->name : QStringLiteral("System Default");
}

void AppState::startSession(const QString &title, const QString &topic, std::function<void()> done)
{
    // A session still open (recording, or stopped with its sheet pending) is ended first, so that
    // it keeps its end event and its transcript and the sheet never acts on the new session.
    if (m_isRecording)
        stopSession();
    if (m_currentSession)
        finalizeSession();

    const uint64_t activity = ++m_activity;
    const QString audioSource = microphoneName();
    const QString suffix = Storage::randomSuffix(4);
    // One reading of the clock names both folders and is the session's creation time, so that a
    // later rename composes the same date part.
    const QDateTime created = QDateTime::currentDateTime();
    const SessionFolders folders = sessionFolders(created, title, topic, suffix);

    try {
        m_sessionStore->openSession(folders.directory, folders.dataDirectory);
    } catch (const Error &error) {
        setSessionError(QStringLiteral("Failed to start session: ") + error.localizedDescription());
        if (done)
            done();
        return;
    }
    if (m_openedDuringScan)
        m_openedDuringScan->append(folders.dataDirectory);
    m_unwrittenEvents.clear();
    m_appMadeImages.clear();
    m_sessionStore->startWatching(folders.dataDirectory);

    Session session;
    session.title = title;
    session.topic = topic;
    session.created = created;
    session.audioSource = audioSource;
    session.directory = folders.directory;
    session.dataDirectory = folders.dataDirectory;
    setCurrentSession(session);

    SessionStartEvent start;
    start.title = title;
    start.topic = topic;
    start.timestamp = iso8601Formatter().now();
    start.audioSource = audioSource;
    start.hushengineModel = m_selectedModel;
    start.language = m_selectedLanguage;
    start.imagesDir = Storage::pathRelativeToRoot(QDir(folders.directory).filePath(QStringLiteral("images")));
    try {
        m_sessionStore->appendEvent(start);
    } catch (const Error &error) {
        // The session never recorded: it is ended cleanly (end event when the log takes it, its
        // transcript, the log closed) instead of staying open where no stop can reach it.
        const QString message = QStringLiteral("Failed to start session: ") + error.localizedDescription();
        qCWarning(lcAppState).noquote() << message;
        finalizeSession();
        setSessionError(message);
        if (done)
            done();
        return;
    }

    m_sessionStartTime = m_sessionClock.now();
    setIsRecording(true);
    setIsPillExpanded(false);
    setSessionError(QString());
    startTimer();
    installTranscriptionHandlers();
    startCaptureAndStreaming(activity, std::nullopt, QStringLiteral("Audio capture failed: "), std::move(done));
}

// MARK: - The elapsed-time tick

void AppState::startTimer()
{
    m_timerTask.cancel();
    tick();
}

void AppState::tick()
{
    if (m_sessionStartTime)
        setElapsedTime(secondsOf(m_sessionClock.now() - *m_sessionStartTime));
    // Each wait starts after an update, so updates follow about one second apart.
    m_timerTask = m_scheduler.schedule(std::chrono::seconds(1), [this] { tick(); });
}

// MARK: - Transcription handlers

void AppState::installTranscriptionHandlers()
{
    QPointer<AppState> self(this);
    // Called off the main thread: the event is made (and stamped) at once, written on the main thread.
    m_transcriptionService->setOnConfirmedSegment([self](const QString &text, double confidence, AudioSource source) {
        if (!self)
            return;
        self->queueConfirmedSegment(TranscriptionChunkEvent(text, confidence, source));
        runOnMain(self, [self] { self->writeConfirmedSegments(); });
    });
    m_transcriptionService->setOnError([self](const QString &message) {
        runOnMain(self, [self, message] {
            ++self->m_streamingErrorCount;
            self->setSessionError(message);
        });
    });
    m_transcriptionService->setOnMicrophoneLost([self] {
        if (self)
            self->handleMicrophoneLost();
    });
}

void AppState::queueConfirmedSegment(const SessionEvent &event)
{
    std::lock_guard lock(m_confirmedSegmentsMutex);
    m_confirmedSegments.append(event);
}

void AppState::writeConfirmedSegments()
{
    QList<SessionEvent> segments;
    {
        std::lock_guard lock(m_confirmedSegmentsMutex);
        segments.swap(m_confirmedSegments);
    }
    for (const SessionEvent &event : segments)
        appendConfirmedSegment(event);
}

void AppState::appendConfirmedSegment(const SessionEvent &event)
{
    if (!m_sessionStore->isSessionOpen())
        return; // no log open: the segment has nowhere to go, as the store would decide
    try {
        m_sessionStore->appendEvent(event);
    } catch (const Error &error) {
        // The speech stays visible in the live view and the user learns it was not saved.
        const QString message = QStringLiteral("Failed to save transcription: ") + error.localizedDescription();
        qCWarning(lcAppState).noquote() << message << "-" << event.as<TranscriptionChunkEvent>()->text;
        events(); // bring the view up to date so the segment lands in its place
        m_unwrittenEvents.append({m_sessionStore->events().size(), event});
        feedEventView(event);
        setSessionError(message);
        emit eventsChanged();
    }
}

// MARK: - Capture and streaming

void AppState::suspendDeviceChangeHandler()
{
    if (m_deviceHandlerSuspensions++ == 0)
        m_audioDeviceManager->setOnDeviceChanged({});
}

void AppState::restoreDeviceChangeHandler()
{
    if (--m_deviceHandlerSuspensions == 0)
        setupDeviceChangeHandler();
}

void AppState::startCaptureAndStreaming(uint64_t activity, std::optional<std::optional<uint32_t>> micReadBefore,
                                        const QString &failurePrefix, std::function<void()> done)
{
    // Without an audio server nothing can start: the banner says so, and the server's return
    // starts capture and streaming.
    if (m_audioServerMonitor->isServerLost()) {
        showAudioServerLoss();
        if (done)
            done();
        return;
    }
    const AudioCaptureMode mode = m_audioCaptureMode;
    auto startStreamingNow = [this, activity, mode, failurePrefix, done](std::optional<uint32_t> mic) {
        startStreaming(mic, [this, activity, mode, failurePrefix, done](std::optional<QString> failure, bool) {
            if (stillActive(activity)) {
                if (failure)
                    setSessionError(failurePrefix + *failure);
                else if (mode != AudioCaptureMode::micOnly)
                    m_transcriptionService->setSystemAudioCapture(m_systemAudioCapture.get());
            }
            if (done)
                done();
        });
    };

    if (mode == AudioCaptureMode::micOnly) {
        startStreamingNow(micReadBefore.value_or(m_audioDeviceManager->resolvedSelectedDeviceID()));
        return;
    }

    // No device report reaches the state while system audio starts and settles.
    suspendDeviceChangeHandler();
    setSystemAudioStartTime(secondsOf(m_scheduler.clock().now().time_since_epoch()));
    if (const std::optional<SystemAudioError> failure = m_systemAudioCapture->startCapture();
        failure && mode == AudioCaptureMode::deviceOnly) {
        // With system audio as the only source the session would record nothing: say so.
        setSessionError(failurePrefix + failure->localizedDescription());
    }
    QPointer<AppState> self(this);
    // The pause always runs to its end, to put the device handler back; a stop that came during
    // it ends the start there.
    m_scheduler
        .schedule(systemAudioSettlePause,
                  [self, this, activity, mode, micReadBefore, startStreamingNow, done] {
                      if (!self)
                          return;
                      m_audioDeviceManager->refreshDevices();
                      restoreDeviceChangeHandler();
                      if (!stillActive(activity)) {
                          if (done)
                              done();
                          return;
                      }
                      std::optional<uint32_t> mic;
                      if (mode == AudioCaptureMode::both)
                          mic = micReadBefore.value_or(m_audioDeviceManager->resolvedSelectedDeviceID());
                      startStreamingNow(mic);
                  })
        .release();
}

void AppState::startStreaming(std::optional<uint32_t> inputDeviceID, StreamingFinished finished)
{
    // Read now, on the main thread: a stop from here on wins, even one that comes before the
    // pool has begun the start.
    const uint64_t generation = m_transcriptionService->streamingGeneration();
    const uint64_t errorsBefore = m_streamingErrorCount;
    const AudioCaptureMode mode = m_audioCaptureMode;
    SystemAudioCapture *capture = mode == AudioCaptureMode::micOnly ? nullptr : m_systemAudioCapture.get();
    const QString language = m_selectedLanguage;
    m_streamingMicrophone = inputDeviceID;
    runWork([this, inputDeviceID, language, capture, mode, generation, errorsBefore,
             finished = std::move(finished)] {
        std::optional<QString> failure;
        try {
            m_transcriptionService->startStreaming(inputDeviceID, language, capture, mode, generation);
        } catch (const Error &error) {
            failure = error.localizedDescription();
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        // Queued after any refusal the start reported from this thread, so the count has it.
        backOnMain([this, failure, errorsBefore, finished] {
            finished(failure, m_streamingErrorCount != errorsBefore);
        });
    });
}

// MARK: - The live event view

const QList<SessionEvent> &AppState::events()
{
    const QList<SessionEvent> &stored = m_sessionStore->events();
    const std::optional<QString> lastID =
        stored.isEmpty() ? std::nullopt : std::optional<QString>(stored.constLast().id());
    const QString language = recordedLanguage(stored);
    if (stored.size() == m_lastEventCount && lastID == m_lastEventID && language == m_lastDedupLanguage)
        return m_cachedEvents;
    updateEventView(stored, language);
    m_lastEventCount = stored.size();
    m_lastEventID = lastID;
    m_lastDedupLanguage = language;
    return m_cachedEvents;
}

void AppState::updateEventView(const QList<SessionEvent> &stored, const QString &language)
{
    // The store only ever appends to the open session's list (a new session empties it): when the
    // event the view ended with still stands in its place, only the events after it are new.
    const bool grew = m_lastEventCount >= 0 && stored.size() > m_lastEventCount && language == m_lastDedupLanguage &&
                      (m_lastEventCount == 0 ? !m_lastEventID
                                             : m_lastEventID == stored.at(m_lastEventCount - 1).id());
    qsizetype from = m_lastEventCount;
    if (!grew) {
        m_cachedEvents.clear();
        m_eventDeduplicator.reset(language);
        from = 0;
    }
    auto unwritten = m_unwrittenEvents.cbegin();
    const auto feedUnwrittenAt = [&](qsizetype position) {
        for (; unwritten != m_unwrittenEvents.cend() && unwritten->first <= position; ++unwritten)
            if (unwritten->first == position && (position > from || !grew))
                feedEventView(unwritten->second);
    };
    for (qsizetype i = from; i < stored.size(); ++i) {
        feedUnwrittenAt(i);
        feedEventView(stored.at(i));
    }
    feedUnwrittenAt(stored.size());
}

void AppState::feedEventView(const SessionEvent &event)
{
    if (m_eventDeduplicator.keep(event))
        m_cachedEvents.append(event);
}
