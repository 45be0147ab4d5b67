#pragma once

#include <QObject>
#include <QString>

// The small choices the pill's pages make from the state they show, for the views to call. Stateless;
// any thread.
class PillRules : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal collapsedNoteLineHeight MEMBER collapsedNoteLineHeight CONSTANT)
    Q_PROPERTY(qreal inputBarLineHeight MEMBER inputBarLineHeight CONSTANT)

public:
    using QObject::QObject;

    // The time beside the recording dot in the horizontal pills: the elapsed time, or, while a phone
    // asks to pair and no companion is active, the pairing code as grouped for display.
    Q_INVOKABLE QString statusText(bool hasPendingPairing, bool hasActiveCompanion,
                                   const QString &elapsedTimeString, const QString &groupedPairCode) const;

    // A typed note as it is sent: trimmed of white space and line breaks; empty means nothing is sent.
    Q_INVOKABLE QString trimmedNote(const QString &text) const;
    Q_INVOKABLE bool isBlankNote(const QString &text) const { return trimmedNote(text).isEmpty(); }

    // The collapsed pill's note field: one line is 18 points and it grows to 4 lines, then scrolls.
    Q_INVOKABLE qreal collapsedNoteFieldHeight(qreal textHeight) const;
    // The expanded pill's note field: 17 points a line, from 1 to 4 lines.
    Q_INVOKABLE qreal inputBarFieldHeight(qreal textHeight) const;

    // The idle pill: the spinner takes the logo's place while the model loads and the pill is collapsed.
    Q_INVOKABLE bool idleShowsLogoSpinner(bool isModelLoading, bool expanded) const
    {
        return isModelLoading && !expanded;
    }

    // The expanded pill shows the transcript while recording or while there are events, else its
    // empty state.
    Q_INVOKABLE bool expandedShowsStream(bool isRecording, int eventCount) const
    {
        return isRecording || eventCount > 0;
    }

    static constexpr qreal collapsedNoteLineHeight = 18;
    static constexpr int collapsedNoteMaxLines = 4;
    static constexpr qreal inputBarLineHeight = 17;
    static constexpr int inputBarMaxLines = 4;
};
