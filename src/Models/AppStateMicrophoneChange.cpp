// Moving streaming to another microphone while a session records, with its retry schedule.
#include "Models/AppState.h"

#include "Extensions/MainThread.h"
#include "Services/Audio/SystemAudioCapture.h"

#include <QLoggingCategory>
#include <array>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcAppState)

namespace {

using namespace std::chrono_literals;

// How long after the device list has settled its report may still be on its way.
constexpr std::chrono::milliseconds deviceReportAllowance{100};
// How often a microphone whose recording ended is tried again while the device list settles: every
// moment it is back and not tried is lost, and a try while it is away costs one question to the audio
// server.
constexpr std::chrono::milliseconds microphoneReopenInterval{10};

// The pause before each of the five attempts; 5.6 seconds in all.
constexpr std::array<std::chrono::milliseconds, 5> restartSchedule{0ms, 300ms, 800ms, 1500ms, 3000ms};

QString deviceLabel(std::optional<uint32_t> deviceID)
{
    return deviceID ? QString::number(*deviceID) : QStringLiteral("system default");
}

} // namespace

void AppState::setupDeviceChangeHandler()
{
    QPointer<AppState> self(this);
    m_audioDeviceManager->setOnDeviceChanged(
        [self](std::optional<uint32_t> deviceID, AudioDeviceManager::DeviceChangeReason reason) {
            if (self)
                self->handleDeviceChange(deviceID, reason);
        });
}

void AppState::handleDeviceChange(std::optional<uint32_t> deviceID, AudioDeviceManager::DeviceChangeReason reason)
{
    if (!m_isRecording)
        return;
    if (m_audioCaptureMode == AudioCaptureMode::deviceOnly) {
        qCDebug(lcAppState, "Ignoring mic device change while in device-only mode");
        return;
    }
    const QString reasonText = AudioDeviceManager::rawValue(reason);
    if (reason != AudioDeviceManager::DeviceChangeReason::selectionChanged) {
        if (const std::optional<double> sinceStart = secondsIntoSystemAudioSettling()) {
            qCDebug(lcAppState, "Ignoring mic device change (%s, requested: %s) %ss after system audio start",
                    qPrintable(reasonText), qPrintable(deviceLabel(deviceID)),
                    qPrintable(QString::number(*sinceStart, 'f', 6)));
            followMicrophoneOnceSettled(reason, *sinceStart);
            return;
        }
    }
    logMicrophoneChangeDetected(reason, deviceID);
    startDeviceSwitch();
}

void AppState::logMicrophoneChangeDetected(AudioDeviceManager::DeviceChangeReason reason,
                                           std::optional<uint32_t> deviceID) const
{
    qCInfo(lcAppState, "Mic device change detected (%s, requested: %s, mode: %s)",
           qPrintable(AudioDeviceManager::rawValue(reason)), qPrintable(deviceLabel(deviceID)),
           qPrintable(rawValue(m_audioCaptureMode)));
}

// Starting system audio makes the audio server announce changes of its own; they settle within two
// seconds, and in mode both the device reports of that time are ignored. The seconds since the
// start while that lasts; none otherwise.
std::optional<double> AppState::secondsIntoSystemAudioSettling() const
{
    if (m_audioCaptureMode != AudioCaptureMode::both)
        return std::nullopt;
    const double sinceStart =
        std::chrono::duration<double>(m_scheduler.clock().now().time_since_epoch()).count() - m_systemAudioStartTime;
    if (sinceStart >= std::chrono::duration<double>(systemAudioSettleWindow).count())
        return std::nullopt;
    return sinceStart;
}

// A report ignored in the seconds after the system-audio start may have been a real change of
// microphone (another default chosen, a headset plugged in as the default), which nothing else
// would follow while the old microphone stays: once they end, the microphone in effect is compared
// with the one being recorded, and where they differ the switch goes ahead as for the report.
void AppState::followMicrophoneOnceSettled(AudioDeviceManager::DeviceChangeReason reason, double sinceStart)
{
    const auto remaining = std::chrono::round<std::chrono::milliseconds>(
        systemAudioSettleWindow - std::chrono::duration<double>(sinceStart));
    m_settledMicrophoneCheck = m_scheduler.schedule(std::max(remaining, 0ms), [this, reason] {
        if (!m_isRecording || m_audioCaptureMode == AudioCaptureMode::deviceOnly || m_deviceSwitchTask)
            return;
        m_audioDeviceManager->refreshDevices();
        const std::optional<uint32_t> inEffect = m_audioDeviceManager->resolvedSelectedDeviceID();
        if (inEffect == m_streamingMicrophone)
            return;
        logMicrophoneChangeDetected(reason, inEffect);
        startDeviceSwitch();
    });
}

// The microphone's recording ended on its own: its device is gone, perhaps only for a moment (a
// loose plug, a wireless glitch). While the device list settles, the same device is tried again
// every moment, and once it is back it is recorded on, the streaming going on as it stands. Failing
// that, the device report of the loss moves streaming as for any change of microphone. Where no
// switch has begun by then, the recording's end begins one: the report came within the two seconds
// after the system-audio start and was ignored, or the microphone came back before the list settled
// and could not be recorded again.
void AppState::handleMicrophoneLost()
{
    if (!m_isRecording || m_audioCaptureMode == AudioCaptureMode::deviceOnly)
        return;
    const auto attempts = std::max<int64_t>(
        (m_environment.deviceChangeDebounce + deviceReportAllowance) / microphoneReopenInterval, 1);
    scheduleMicrophoneReopen(
        {m_activity, m_nextSwitchID, m_transcriptionService->streamingGeneration(), static_cast<int>(attempts)});
}

bool AppState::lossStillOpen(const MicrophoneLoss &loss) const
{
    return stillActive(loss.activity) && m_nextSwitchID == loss.lastSwitch
        && m_audioCaptureMode != AudioCaptureMode::deviceOnly;
}

void AppState::scheduleMicrophoneReopen(MicrophoneLoss loss)
{
    m_microphoneLostCheck = m_scheduler.schedule(microphoneReopenInterval, [this, loss] {
        if (!lossStillOpen(loss))
            return;
        runWork([this, loss] {
            const bool reopened = m_transcriptionService->reopenMicrophone(loss.streaming);
            backOnMain([this, loss, reopened] { afterMicrophoneReopen(loss, reopened); });
        });
    });
}

void AppState::afterMicrophoneReopen(MicrophoneLoss loss, bool reopened)
{
    if (!lossStillOpen(loss))
        return;
    if (reopened) {
        qCInfo(lcAppState, "Mic recording goes on: its device is back (mode: %s)",
               qPrintable(rawValue(m_audioCaptureMode)));
        return;
    }
    if (--loss.attemptsLeft > 0) {
        scheduleMicrophoneReopen(loss);
        return;
    }
    qCInfo(lcAppState, "Mic recording ended: its device is gone (mode: %s)", qPrintable(rawValue(m_audioCaptureMode)));
    startDeviceSwitch();
}

void AppState::stopFollowingMicrophone()
{
    m_deviceSwitchTask.reset();
    m_deviceSwitchPause.cancel();
    m_microphoneLostCheck.cancel();
    m_settledMicrophoneCheck.cancel();
}

// A newer report replaces the switch under way: its pending pause is cancelled, and an attempt
// already starting streaming only logs its outcome.
void AppState::startDeviceSwitch()
{
    m_deviceSwitchPause.cancel();
    const uint64_t switchID = ++m_nextSwitchID;
    m_deviceSwitchTask = switchID;
    if (!m_isRecording)
        return;
    qCInfo(lcAppState, "Restarting transcription after mic device change");
    writePendingTexts();
    installTranscriptionHandlers();
    scheduleSwitchAttempt(1, switchID);
}

void AppState::scheduleSwitchAttempt(int attempt, uint64_t switchID)
{
    if (!switchStillWanted(switchID))
        return;
    const std::chrono::milliseconds pause = restartSchedule[size_t(attempt - 1)];
    if (pause.count() == 0) {
        runSwitchAttempt(attempt, switchID);
        return;
    }
    m_deviceSwitchPause = m_scheduler.schedule(pause, [this, attempt, switchID] {
        runSwitchAttempt(attempt, switchID);
    });
}

void AppState::runSwitchAttempt(int attempt, uint64_t switchID)
{
    if (!switchStillWanted(switchID))
        return;
    m_audioDeviceManager->refreshDevices();
    const std::optional<uint32_t> mic = m_audioCaptureMode == AudioCaptureMode::deviceOnly
                                            ? std::nullopt
                                            : m_audioDeviceManager->resolvedSelectedDeviceID();
    const QString label = deviceLabel(mic);
    qCInfo(lcAppState, "Mic restart attempt %d using %s", attempt, qPrintable(label));
    startStreaming(mic, [this, attempt, switchID, label](std::optional<QString> failure, bool refused) {
        const bool wanted = switchStillWanted(switchID);
        if (!failure && !refused) {
            qCInfo(lcAppState, "Mic restart succeeded on attempt %d using %s", attempt, qPrintable(label));
            if (wanted) {
                setSessionError(QString());
                m_deviceSwitchTask.reset();
            }
            return;
        }
        // A refusal (no model, microphone access denied…) returns normally but starts nothing; it
        // stays in the banner where its handler put it, and retrying would not change it.
        const QString description = failure.value_or(m_sessionError);
        qCCritical(lcAppState, "Mic restart attempt %d failed for %s: %s", attempt, qPrintable(label),
                   qPrintable(description));
        if (!wanted)
            return;
        if (refused) {
            m_deviceSwitchTask.reset();
            return;
        }
        if (attempt == int(restartSchedule.size())) {
            qCCritical(lcAppState, "Device switch failed: %s", qPrintable(description));
            setSessionError(QStringLiteral("Device switch failed: ") + description);
            m_deviceSwitchTask.reset();
            return;
        }
        scheduleSwitchAttempt(attempt + 1, switchID);
    });
}
