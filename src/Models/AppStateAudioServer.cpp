// The audio server going away during a session and coming back: the banner, and capture and
// transcription started again in the same session.
#include "Models/AppState.h"

#include "Services/Audio/AudioServerMonitor.h"
#include "Services/Audio/SystemAudioCapture.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppState)

void AppState::setupAudioServerMonitor()
{
    connect(m_audioServerMonitor.get(), &AudioServerMonitor::serverLost, this, &AppState::handleAudioServerLost);
    connect(m_audioServerMonitor.get(), &AudioServerMonitor::serverReturned, this,
            &AppState::handleAudioServerReturned);
}

// Every stream on the server has ended with it. What was heard but not confirmed is written now,
// and the session goes on recording (the timer, notes, images) until the server is back.
void AppState::handleAudioServerLost()
{
    if (!m_isRecording)
        return;
    qCWarning(lcAppState, "Audio server lost while recording: capture and transcription wait for it");
    ++m_activity; // a start or resume under way goes no further
    stopFollowingMicrophone();
    // The banner first: words that cannot be written say so in its place, and stay shown when
    // the server is back.
    showAudioServerLoss();
    writePendingTexts();
    m_systemAudioCapture->stopCapture();
}

void AppState::handleAudioServerReturned()
{
    m_audioDeviceManager->refreshDevices();
    if (!m_isRecording)
        return;
    qCInfo(lcAppState, "Audio server back: restarting capture and transcription");
    const uint64_t activity = ++m_activity;
    // Another error shown meanwhile stays until it is dealt with.
    if (m_sessionError == m_audioServerLossText)
        setSessionError(QString());
    installTranscriptionHandlers();
    startCaptureAndStreaming(activity, std::nullopt, QStringLiteral("Audio capture failed: "), {});
}

void AppState::showAudioServerLoss()
{
    m_audioServerLossText = QCoreApplication::translate("L", audioServerLostLabel);
    setSessionError(m_audioServerLossText);
}

void AppState::retranslateAudioServerLoss()
{
    if (!m_audioServerLossText.isNull() && m_sessionError == m_audioServerLossText)
        showAudioServerLoss();
}
