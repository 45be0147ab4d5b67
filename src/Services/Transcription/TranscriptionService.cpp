// The service's state, its published texts and callbacks, and the hand-off of the latest
// unconfirmed text between the passes and the stop.
#include "Services/Transcription/TranscriptionService.h"

#include "Extensions/MainThread.h"
#include "Platform/MicRecorder.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

Q_LOGGING_CATEGORY(lcTranscription, "com.pallwyn.app.TranscriptionService")

TranscriptionService::TranscriptionService(std::shared_ptr<SpeechEngineFactory> engineFactory,
                                           std::shared_ptr<Permissions> permissions,
                                           std::shared_ptr<SystemSpeech> systemSpeech, const Clock &clock,
                                           LoopTiming loopTiming, QObject *parent)
    : QObject(parent),
      m_engineFactory(std::move(engineFactory)),
      m_permissions(std::move(permissions)),
      m_systemSpeech(std::move(systemSpeech)),
      m_clock(clock),
      m_loopTiming(loopTiming)
{
}

TranscriptionService::~TranscriptionService()
{
    // Nothing may run on after the service: the loop is ended and joined, the recorder stopped.
    ++m_streamGeneration;
    stopRunningParts();
}

std::shared_ptr<SpeechEngine> TranscriptionService::hushengine() const
{
    std::lock_guard lock(m_engineMutex);
    return m_hushengine;
}

bool TranscriptionService::hasTranscriptionTask() const
{
    std::lock_guard lock(m_lifecycleMutex);
    return m_transcriptionTask.joinable();
}

QString TranscriptionService::configuredLanguage() const
{
    std::lock_guard lock(m_configMutex);
    return m_configuredLanguage;
}

AudioCaptureMode TranscriptionService::configuredMode() const
{
    std::lock_guard lock(m_configMutex);
    return m_configuredMode;
}

void TranscriptionService::setIsTranscribing(bool value)
{
    if (m_isTranscribing == value)
        return;
    m_isTranscribing = value;
    emit isTranscribingChanged();
}

void TranscriptionService::setPartialText(AudioSource source, const QString &text)
{
    QString &field = source == AudioSource::mic ? m_micPartialText : m_devicePartialText;
    if (field == text)
        return;
    field = text;
    if (source == AudioSource::mic)
        emit micPartialTextChanged();
    else
        emit devicePartialTextChanged();
}

void TranscriptionService::publishPartialTextOnMain(AudioSource source, const QString &text)
{
    runOnMain(&m_partialTextCourier, [this, source, text] { setPartialText(source, text); });
}

void TranscriptionService::setModelStateText(const QString &text)
{
    if (m_modelState != text) {
        m_modelState = text;
        emit modelStateChanged();
    }
    if (const TextCallback onModelStateChange = current(m_onModelStateChange))
        onModelStateChange(text);
}

void TranscriptionService::reportError(const QString &message) const
{
    if (const TextCallback onError = current(m_onError))
        onError(message);
}

void TranscriptionService::updateLatestUnconfirmed(const QString &text, double confidence, AudioSource source)
{
    std::lock_guard lock(m_pendingLock);
    (source == AudioSource::mic ? m_latestMicUnconfirmed : m_latestDeviceUnconfirmed) = {text, confidence};
}

std::vector<TranscriptionService::UnconfirmedItem> TranscriptionService::consumeLatestUnconfirmed()
{
    std::vector<UnconfirmedItem> items;
    std::lock_guard lock(m_pendingLock);
    for (AudioSource source : {AudioSource::mic, AudioSource::device}) {
        PendingText &pending = source == AudioSource::mic ? m_latestMicUnconfirmed : m_latestDeviceUnconfirmed;
        const QString trimmed = pending.text.trimmed();
        if (trimmed.isEmpty())
            continue;
        items.push_back({trimmed, pending.confidence, source});
        pending = PendingText{};
    }
    return items;
}
