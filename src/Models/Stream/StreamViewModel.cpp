#include "Models/Stream/StreamViewModel.h"

#include "Models/AppState.h"

StreamViewModel::StreamViewModel(QObject *parent) : QObject(parent)
{
    connect(&m_blocks, &TranscriptModel::countChanged, this, &StreamViewModel::updateListening);
}

void StreamViewModel::setAppState(AppState *appState)
{
    if (appState == m_appState)
        return;
    for (const QMetaObject::Connection &connection : std::exchange(m_appStateConnections, {}))
        disconnect(connection);
    m_appState = appState;
    if (appState) {
        TranscriptionService *transcription = appState->transcriptionService();
        const auto follow = [this](auto *sender, auto signal, auto slot) {
            m_appStateConnections.append(connect(sender, signal, this, slot));
        };
        follow(appState, &AppState::eventsChanged, [this] { setEvents(m_appState->events()); });
        follow(appState, &AppState::isRecordingChanged, [this] { setRecording(m_appState->isRecording()); });
        follow(transcription, &TranscriptionService::micPartialTextChanged,
               [this, transcription] { setMicPartialText(transcription->micPartialText()); });
        follow(transcription, &TranscriptionService::devicePartialTextChanged,
               [this, transcription] { setDevicePartialText(transcription->devicePartialText()); });
        setEvents(appState->events());
        setRecording(appState->isRecording());
        setMicPartialText(transcription->micPartialText());
        setDevicePartialText(transcription->devicePartialText());
    }
    emit appStateChanged();
}

bool StreamViewModel::showsListening() const
{
    return m_showsListening;
}

void StreamViewModel::setMicPartialText(const QString &text)
{
    setPartialText(m_micPartialText, text, &StreamViewModel::micPartialTextChanged);
}

void StreamViewModel::setDevicePartialText(const QString &text)
{
    setPartialText(m_devicePartialText, text, &StreamViewModel::devicePartialTextChanged);
}

// Any change of an unconfirmed line scrolls to the lowest line shown.
void StreamViewModel::setPartialText(QString &line, const QString &text, void (StreamViewModel::*changed)())
{
    if (text == line)
        return;
    line = text;
    emit(this->*changed)();
    updateListening();
    scrollToBottom();
}

void StreamViewModel::setRecording(bool recording)
{
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    emit isRecordingChanged();
    updateListening();
}

// A change of the number of events scrolls to the last row, whatever unconfirmed lines stand below
// it; a list that only changed its last event scrolls nowhere.
void StreamViewModel::setEvents(const QList<SessionEvent> &events)
{
    const bool countChanged = events.size() != m_eventCount;
    m_eventCount = events.size();
    m_blocks.setEvents(events);
    if (countChanged)
        emit eventCountChanged();
    if (countChanged && m_onScreen && m_blocks.rowCount() > 0)
        emit scrollRequested(ScrollTarget::LastBlock);
}

void StreamViewModel::appear()
{
    m_onScreen = true;
    scrollToBottom();
}

void StreamViewModel::scrollToBottom()
{
    if (!m_onScreen)
        return;
    const ScrollTarget target = bottomTarget(m_micPartialText, m_devicePartialText, m_blocks.rowCount());
    if (target != ScrollTarget::None)
        emit scrollRequested(target);
}

void StreamViewModel::updateListening()
{
    const bool shows = showsListening(m_blocks.rowCount(), m_micPartialText, m_devicePartialText, m_isRecording);
    if (shows == m_showsListening)
        return;
    m_showsListening = shows;
    emit showsListeningChanged();
}

StreamViewModel::ScrollTarget StreamViewModel::bottomTarget(const QString &micPartialText,
                                                            const QString &devicePartialText,
                                                            qsizetype blockCount)
{
    if (!devicePartialText.isEmpty())
        return ScrollTarget::PartialDevice;
    if (!micPartialText.isEmpty())
        return ScrollTarget::PartialMic;
    return blockCount > 0 ? ScrollTarget::LastBlock : ScrollTarget::None;
}

bool StreamViewModel::showsListening(qsizetype blockCount, const QString &micPartialText,
                                     const QString &devicePartialText, bool isRecording)
{
    return blockCount == 0 && micPartialText.isEmpty() && devicePartialText.isEmpty() && isRecording;
}
