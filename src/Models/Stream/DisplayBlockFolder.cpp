#include "Models/Stream/DisplayBlockFolder.h"

#include "Extensions/DateFormatters.h"

DisplayBlockFolder::Change DisplayBlockFolder::changeFor(const SessionEvent &event) const
{
    switch (event.kind()) {
    case SessionEvent::Kind::transcriptionChunk:
        return m_runOpen && m_blocks.last().source == event.as<TranscriptionChunkEvent>()->source
                   ? Change::lastBlockChanged
                   : Change::blockAppended;
    case SessionEvent::Kind::sessionStart:
    case SessionEvent::Kind::sessionEnd:
        return Change::none;
    default:
        return Change::blockAppended;
    }
}

DisplayBlockFolder::Change DisplayBlockFolder::append(const SessionEvent &event)
{
    switch (event.kind()) {
    case SessionEvent::Kind::transcriptionChunk:
        return appendSegment(event, *event.as<TranscriptionChunkEvent>());
    case SessionEvent::Kind::sessionStart:
    case SessionEvent::Kind::sessionEnd:
        return Change::none;
    case SessionEvent::Kind::agentNote: {
        const AgentNoteEvent &note = *event.as<AgentNoteEvent>();
        DisplayBlock block;
        block.kind = DisplayBlock::Kind::agentNote;
        block.id = event.id();
        block.text = note.text;
        block.agent = note.agent;
        block.timestamp = displayTimeText(note.timestamp);
        return appendBlock(std::move(block));
    }
    case SessionEvent::Kind::userNote:
    case SessionEvent::Kind::screenshot:
    case SessionEvent::Kind::pastedImage:
    case SessionEvent::Kind::photoPending:
    case SessionEvent::Kind::photoDelivered: {
        DisplayBlock block;
        block.kind = DisplayBlock::Kind::singleEvent;
        block.id = event.id();
        block.event = event;
        return appendBlock(std::move(block));
    }
    }
    return Change::none;
}

void DisplayBlockFolder::clear()
{
    m_blocks.clear();
    m_runOpen = false;
}

DisplayBlockFolder::Change DisplayBlockFolder::appendSegment(const SessionEvent &event,
                                                             const TranscriptionChunkEvent &segment)
{
    if (changeFor(event) == Change::lastBlockChanged) {
        // Each text takes its place unchanged, an empty one too (two spaces then stand in a row).
        DisplayBlock &run = m_blocks.last();
        run.text.append(QLatin1Char(' '));
        run.text.append(segment.text);
        return Change::lastBlockChanged;
    }
    DisplayBlock run;
    run.kind = DisplayBlock::Kind::mergedTranscription;
    run.id = event.id();
    run.text = segment.text;
    run.source = segment.source;
    m_blocks.append(std::move(run));
    m_runOpen = true;
    return Change::blockAppended;
}

DisplayBlockFolder::Change DisplayBlockFolder::appendBlock(DisplayBlock block)
{
    m_blocks.append(std::move(block));
    m_runOpen = false;
    return Change::blockAppended;
}

QList<DisplayBlock> buildDisplayBlocks(const QList<SessionEvent> &events)
{
    DisplayBlockFolder folder;
    for (const SessionEvent &event : events)
        folder.append(event);
    return folder.blocks();
}

QString displayTimeText(const QString &timestamp)
{
    const std::optional<QDateTime> date = iso8601Formatter().date(timestamp);
    return date ? displayTimestampFormatter().string(*date) : QString();
}
