#pragma once

#include "Models/AppState.h"
#include "Models/SessionEvent.h"
#include "Models/Stream/TranscriptModel.h"

#include <QObject>
#include <QPointer>
#include <QString>


// The live transcript's state behind its view: the rows, the two unconfirmed lines, the
// "Listening..." indicator and where the list scrolls. One lives as long as the transcript is on
// screen, so collapsing and expanding the pill starts it anew. Main thread only; every signal is
// emitted on it.
class StreamViewModel : public QObject
{
    Q_OBJECT
    // The application state whose events, unconfirmed texts and recording flag the view shows.
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(TranscriptModel *blocks READ blocks CONSTANT)
    Q_PROPERTY(QString micPartialText READ micPartialText WRITE setMicPartialText NOTIFY micPartialTextChanged)
    Q_PROPERTY(QString devicePartialText READ devicePartialText WRITE setDevicePartialText NOTIFY
                   devicePartialTextChanged)
    Q_PROPERTY(bool isRecording READ isRecording WRITE setRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool showsListening READ showsListening NOTIFY showsListeningChanged)
    // The number of the session's events (not of rows).
    Q_PROPERTY(int eventCount READ eventCount NOTIFY eventCountChanged)

public:
    // What a scroll brings to the bottom of the visible area.
    enum class ScrollTarget { None, PartialDevice, PartialMic, LastBlock };
    Q_ENUM(ScrollTarget)

    explicit StreamViewModel(QObject *parent = nullptr);

    AppState *appState() const { return m_appState; }
    void setAppState(AppState *appState);

    TranscriptModel *blocks() { return &m_blocks; }
    const QString &micPartialText() const { return m_micPartialText; }
    const QString &devicePartialText() const { return m_devicePartialText; }
    bool isRecording() const { return m_isRecording; }
    bool showsListening() const;
    int eventCount() const { return int(m_eventCount); }

    void setMicPartialText(const QString &text);
    void setDevicePartialText(const QString &text);
    void setRecording(bool recording);
    // The session's events as the application state gives them.
    void setEvents(const QList<SessionEvent> &events);

    // The view has come on screen: from now on changes scroll; this first time to the bottom.
    Q_INVOKABLE void appear();

    // The lowest content: the system-audio line, else the microphone line, else the last row.
    static ScrollTarget bottomTarget(const QString &micPartialText, const QString &devicePartialText,
                                     qsizetype blockCount);
    // Shown while recording when there is no row and no unconfirmed text (a text of spaces counts).
    static bool showsListening(qsizetype blockCount, const QString &micPartialText,
                               const QString &devicePartialText, bool isRecording);

signals:
    void appStateChanged();
    void micPartialTextChanged();
    void devicePartialTextChanged();
    void isRecordingChanged();
    void showsListeningChanged();
    void eventCountChanged();
    // Scroll now; the target's bottom edge goes to the bottom of the visible area, without animation.
    void scrollRequested(StreamViewModel::ScrollTarget target);

private:
    void setPartialText(QString &line, const QString &text, void (StreamViewModel::*changed)());
    void scrollToBottom();
    void updateListening();

    QPointer<AppState> m_appState;
    QList<QMetaObject::Connection> m_appStateConnections;
    TranscriptModel m_blocks;
    QString m_micPartialText;
    QString m_devicePartialText;
    bool m_isRecording = false;
    bool m_showsListening = false;
    bool m_onScreen = false;
    qsizetype m_eventCount = 0;
};
