// Streaming start and stop, and the entry points of the system speech transcriber's results.
#include "Services/Transcription/TranscriptionService.h"

#include "Extensions/CatchAudioException.h"
#include "Extensions/MainThread.h"
#include "Platform/MicRecorder.h"
#include "Platform/Permissions.h"
#include "Platform/SystemSpeech.h"
#include "Services/Session/TranscriptionDedup.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcTranscription)

namespace {

QString microphoneDescription(std::optional<uint32_t> inputDeviceID)
{
    return inputDeviceID ? QStringLiteral("device %1").arg(*inputDeviceID) : QStringLiteral("system default");
}

} // namespace

void TranscriptionService::startStreaming(std::optional<uint32_t> inputDeviceID, const QString &languageCode,
                                          SystemAudioCapture *systemAudioCapture, AudioCaptureMode mode,
                                          std::optional<uint64_t> expectedGeneration)
{
    // A stop that arrives from here on (or, given the caller's reading, from that reading on)
    // wins: every commit below checks that no stop came between.
    const uint64_t generation = expectedGeneration.value_or(m_streamGeneration.load());
    if (!stillCurrent(generation))
        return;
    if (mode == AudioCaptureMode::micOnly) {
        markSystemAudioUnrecorded();
    } else if (systemAudioCapture) {
        m_lastSystemAudioCapture = systemAudioCapture;
        dropUnrecordedSystemAudio(systemAudioCapture);
    }

    const std::shared_ptr<SpeechEngine> engine = hushengine();
    if (!engine) {
        reportError(QStringLiteral("Hushengine not initialized"));
        return;
    }
    if (!engine->hasTokenizer()) {
        reportError(QStringLiteral("Tokenizer not loaded"));
        return;
    }
    const QString language = languageCode.toLower();
    {
        std::lock_guard lock(m_configMutex);
        m_configuredLanguage = language;
        m_configuredMode = mode;
    }
    if (!engine->supportsLanguage(language)) {
        reportError(QStringLiteral("The speech model \"%1\" does not support the language \"%2\". "
                                   "Choose English or \"auto\" for transcription.")
                        .arg(engine->modelName(), languageCode));
        return;
    }
    const bool usesMicrophone = mode != AudioCaptureMode::deviceOnly;
    if (usesMicrophone && !m_permissions->requestRecordPermission()) {
        reportError(QStringLiteral("Microphone access denied. Grant permission in System Settings > "
                                   "Privacy & Security > Microphone."));
        return;
    }

    std::shared_ptr<MicSpeechTranscribing> earlierTranscriber;
    {
        std::lock_guard lock(m_lifecycleMutex);
        if (!stillCurrent(generation))
            return;
        m_micBackend = MicTranscriptionBackend::hushengine;
        earlierTranscriber = std::move(m_micTranscriber);
    }
    // The published state changes on the main thread, and not at all when a stop came first; the
    // start waits for it (holding no lock of ours) so that it reads true once the start returns.
    runOnMainAndWait(this, [this, generation] {
        if (!stillCurrent(generation))
            return;
        setIsTranscribing(true);
        setPartialText(AudioSource::mic, QString());
        setPartialText(AudioSource::device, QString());
    });
    if (earlierTranscriber)
        earlierTranscriber->stop();

    QString model;
    {
        std::lock_guard lock(m_engineMutex);
        model = m_configuredModel;
    }
    qCInfo(lcTranscription, "Starting audio capture (mode: %s, mic: %s, model: %s, language: %s)",
           qPrintable(rawValue(mode)), qPrintable(microphoneDescription(inputDeviceID)), qPrintable(model),
           qPrintable(language));

    MicRecorder &recorder = engine->micRecorder();
    if (usesMicrophone && m_systemSpeech && m_systemSpeech->isAvailable())
        startSystemSpeech(inputDeviceID, generation);

    std::shared_ptr<MicSpeechTranscribing> abandonedTranscriber;
    std::optional<Error> failure;
    {
        std::lock_guard lock(m_lifecycleMutex);
        if (!stillCurrent(generation)) {
            // The stop came while this start waited: what the start made is taken down again.
            abandonedTranscriber = std::move(m_micTranscriber);
        } else {
            if (usesMicrophone && m_micBackend == MicTranscriptionBackend::hushengine)
                failure = startRecorder(recorder, inputDeviceID, generation);
            if (!failure)
                beginTranscriptionLoop(engine, systemAudioCapture, mode, generation);
        }
    }
    if (abandonedTranscriber)
        abandonedTranscriber->stop();
    if (failure) {
        runOnMainAndWait(this, [this, generation] {
            if (stillCurrent(generation))
                setIsTranscribing(false);
        });
        throw *failure;
    }
}

// Starts the engine's recorder; the failure, if any: the recorder's own error, or the error made
// of a foreign exception raised beneath it.
std::optional<Error> TranscriptionService::startRecorder(MicRecorder &recorder, std::optional<uint32_t> inputDeviceID,
                                                         uint64_t generation)
{
    recorder.setOnRecordingEnded([this, generation] { reportMicrophoneLost(generation); });
    std::optional<Error> caught;
    try {
        if (catchAudioException([&] { recorder.startRecordingLive(inputDeviceID, [](const std::vector<float> &) {}); },
                                &caught))
            return std::nullopt;
    } catch (const Error &error) {
        return error;
    }
    return caught.value_or(Error(QStringLiteral("com.pallwyn.audio"), -1, QStringLiteral("Audio engine setup failed")));
}

bool TranscriptionService::reopenMicrophone(uint64_t expectedGeneration)
{
    const std::shared_ptr<SpeechEngine> engine = hushengine();
    if (!engine)
        return false;
    // Under the lifecycle lock, as a start's recorder is: a stop that comes meanwhile stops the
    // recording this opens.
    std::lock_guard lock(m_lifecycleMutex);
    if (!stillCurrent(expectedGeneration) || !m_transcriptionTask.joinable()
        || configuredMode() == AudioCaptureMode::deviceOnly || m_micBackend != MicTranscriptionBackend::hushengine)
        return false;
    std::optional<Error> caught;
    try {
        if (catchAudioException([&] { engine->micRecorder().reopenRecordingLive(); }, &caught))
            return true;
    } catch (const Error &error) {
        caught = error;
    }
    qCDebug(lcTranscription, "The microphone could not be recorded again: %s",
            qPrintable(caught ? caught->localizedDescription() : QStringLiteral("unknown")));
    return false;
}

// On the recorder's thread, which the stop waits for before the service can go.
void TranscriptionService::reportMicrophoneLost(uint64_t generation)
{
    runOnMain(this, [this, generation] {
        if (!stillCurrent(generation))
            return;
        if (const MicrophoneLostCallback onMicrophoneLost = current(m_onMicrophoneLost))
            onMicrophoneLost();
    });
}

// Under the lifecycle lock.
void TranscriptionService::beginTranscriptionLoop(const std::shared_ptr<SpeechEngine> &engine,
                                                  SystemAudioCapture *systemAudioCapture, AudioCaptureMode mode,
                                                  uint64_t generation)
{
    m_systemAudioCapture = systemAudioCapture;
    qCInfo(lcTranscription, "Audio capture started, beginning transcription loop (mode: %s)...",
           qPrintable(rawValue(mode)));
    if (mode == AudioCaptureMode::micOnly && m_micBackend == MicTranscriptionBackend::appleSpeech)
        return;
    m_transcriptionTask = std::jthread([this, engine, generation](std::stop_token stopToken) {
        transcriptionLoop(engine, stopToken, generation);
    });
}

// Tries the system speech microphone transcriber; true when it runs and has the microphone.
bool TranscriptionService::startSystemSpeech(std::optional<uint32_t> inputDeviceID, uint64_t generation)
{
    if (!m_micTranscriberFactory)
        return false;
    if (!requestSpeechRecognitionAuthorization()) {
        qCInfo(lcTranscription, "Speech recognition permission unavailable, falling back to Hushengine mic transcription");
        return false;
    }
    QPointer<TranscriptionService> weakSelf(this);
    MicSpeechTranscribing::Callbacks callbacks;
    callbacks.onPartial = [weakSelf](const QString &text, double confidence) {
        if (weakSelf)
            weakSelf->publishMicPartial(text, confidence);
    };
    callbacks.onFinal = [weakSelf](const QString &text, double confidence) {
        if (weakSelf)
            weakSelf->publishMicFinal(text, confidence);
    };
    callbacks.onError = [weakSelf](const QString &message) {
        if (weakSelf)
            weakSelf->reportError(message);
    };
    std::shared_ptr<MicSpeechTranscribing> transcriber =
        m_micTranscriberFactory(inputDeviceID, configuredLanguage(), std::move(callbacks));
    try {
        transcriber->start();
    } catch (const Error &error) {
        qCCritical(lcTranscription, "Apple Speech mic transcription unavailable, falling back to Hushengine: %s",
                  qPrintable(error.localizedDescription()));
        return false;
    }
    {
        std::lock_guard lock(m_lifecycleMutex);
        if (stillCurrent(generation)) {
            m_micTranscriber = std::move(transcriber);
            m_micBackend = MicTranscriptionBackend::appleSpeech;
            qCInfo(lcTranscription, "Using Apple Speech for microphone transcription");
            return true;
        }
    }
    transcriber->stop();
    return false;
}

bool TranscriptionService::requestSpeechRecognitionAuthorization()
{
    switch (m_permissions->speechRecognitionAuthorization()) {
    case SpeechRecognitionAuthorization::authorized: return true;
    case SpeechRecognitionAuthorization::notDetermined:
        return m_permissions->requestSpeechRecognitionAuthorization() == SpeechRecognitionAuthorization::authorized;
    case SpeechRecognitionAuthorization::denied:
    case SpeechRecognitionAuthorization::restricted: return false;
    }
    return false;
}

std::vector<TranscriptionService::UnconfirmedItem> TranscriptionService::stopStreaming()
{
    // From here on a start still in progress gives up at its next step.
    ++m_streamGeneration;
    // The loop ends before its texts are read: a pass that was past its decode still confirms and
    // shows its words, and what it showed last is what the next loop's system audio goes on after.
    stopLoopThread();
    // The texts the loop showed last may still be on their way to the main thread; a shown text
    // read before they land is an older one, whose words the last passes may have confirmed since.
    runQueuedCalls(&m_partialTextCourier);

    const std::vector<UnconfirmedItem> pending = consumeLatestUnconfirmed();
    std::vector<UnconfirmedItem> items;
    for (AudioSource source : {AudioSource::mic, AudioSource::device}) {
        std::optional<UnconfirmedItem> winner;
        for (const UnconfirmedItem &item : pending)
            if (item.source == source)
                winner = item;
        const QString partial = (source == AudioSource::mic ? m_micPartialText : m_devicePartialText).trimmed();
        if (!partial.isEmpty()
            && (!winner || TranscriptionDedup::normalizedWordTokens(partial).size()
                               > TranscriptionDedup::normalizedWordTokens(winner->text).size()))
            winner = UnconfirmedItem{partial, unconfirmedConfidence, source};
        if (winner && !winner->text.isEmpty() && !isSilenceOrNoise(winner->text))
            items.push_back(*winner);
    }

    stopRunningParts();
    setIsTranscribing(false);
    m_micBackend = MicTranscriptionBackend::hushengine;
    setPartialText(AudioSource::mic, QString());
    setPartialText(AudioSource::device, QString());
    return items;
}

// The loop, the system speech transcriber and the engine's recorder, in that order.
void TranscriptionService::stopRunningParts()
{
    stopLoopThread();
    std::shared_ptr<MicSpeechTranscribing> transcriber;
    {
        std::lock_guard lock(m_lifecycleMutex);
        transcriber = std::move(m_micTranscriber);
    }
    if (transcriber)
        transcriber->stop();
    const std::shared_ptr<SpeechEngine> engine = hushengine();
    if (!engine)
        return;
    engine->micRecorder().setOnRecordingEnded(nullptr);
    if (configuredMode() != AudioCaptureMode::deviceOnly && m_micBackend == MicTranscriptionBackend::hushengine)
        engine->micRecorder().stopRecording();
}

void TranscriptionService::stopLoopThread()
{
    std::jthread task;
    {
        std::lock_guard lock(m_lifecycleMutex);
        task = std::move(m_transcriptionTask);
    }
    if (!task.joinable())
        return;
    task.request_stop();
    {
        // Wakes the loop from its wait at once.
        std::lock_guard lock(m_waitMutex);
    }
    m_waitCondition.notify_all();
    task.join();
}

void TranscriptionService::publishMicPartial(const QString &text, double confidence)
{
    const QString trimmed = text.trimmed();
    updateLatestUnconfirmed(trimmed, confidence, AudioSource::mic);
    publishPartialTextOnMain(AudioSource::mic, trimmed);
}

void TranscriptionService::publishMicFinal(const QString &text, double confidence)
{
    const QString cleaned = sanitizeSegmentText(text);
    if (cleaned.isEmpty() || isSilenceOrNoise(cleaned) || failsEnglishLetterTest(cleaned, configuredLanguage())
        || isRepetitionLoop(cleaned))
        return;
    updateLatestUnconfirmed(QString(), unconfirmedConfidence, AudioSource::mic);
    publishPartialTextOnMain(AudioSource::mic, QString());
    if (const ConfirmedSegmentCallback onConfirmedSegment = current(m_onConfirmedSegment))
        onConfirmedSegment(cleaned, confidence, AudioSource::mic);
}
