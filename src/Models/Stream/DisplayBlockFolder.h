#pragma once

#include "Models/SessionEvent.h"
#include "Models/Stream/DisplayBlock.h"

#include <QList>

// Folds a session's events into the transcript's rows, one event at a time, so that a growing
// session only ever touches its last row or adds a new one. Folding a list event by event gives
// exactly the rows of folding it whole: segments of one source join into one run until a segment
// of the other source or an event with a row of its own ends it; session start and end events are
// skipped and a run continues across them.
class DisplayBlockFolder
{
public:
    enum class Change {
        none,             // the event shows nothing and ended nothing (session start or end)
        lastBlockChanged, // the event joined the run in the last row
        blockAppended     // the event made a new last row
    };

    // What appending the event will do, so that a list model can announce it first.
    Change changeFor(const SessionEvent &event) const;
    Change append(const SessionEvent &event);
    void clear();

    const QList<DisplayBlock> &blocks() const { return m_blocks; }

private:
    Change appendSegment(const SessionEvent &event, const TranscriptionChunkEvent &segment);
    Change appendBlock(DisplayBlock block);

    QList<DisplayBlock> m_blocks;
    // Whether the last row is a run that a following segment of its source may still join.
    bool m_runOpen = false;
};

// The rows of a whole event list.
QList<DisplayBlock> buildDisplayBlocks(const QList<SessionEvent> &events);

// The time shown beside a note or an image marker: the ISO-8601 timestamp as "h:mm a", or the
// empty text when it does not parse.
QString displayTimeText(const QString &timestamp);
