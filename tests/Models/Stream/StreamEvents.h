#pragma once

#include "Models/SessionEvent.h"

// Small events for the transcript's tests; every timestamp parses unless one is given.
namespace StreamEvents {

inline const QString stamp = QStringLiteral("2026-03-05T14:30:45Z");

inline SessionEvent mic(const QString &text, const QString &timestamp = stamp)
{
    TranscriptionChunkEvent event;
    event.timestamp = timestamp;
    event.text = text;
    event.confidence = 0.9;
    event.source = AudioSource::mic;
    return event;
}

inline SessionEvent device(const QString &text, const QString &timestamp = stamp)
{
    TranscriptionChunkEvent event = *mic(text, timestamp).as<TranscriptionChunkEvent>();
    event.source = AudioSource::device;
    return event;
}

inline SessionEvent note(const QString &text, const QString &timestamp = stamp)
{
    return UserNoteEvent{QStringLiteral("user_note"), timestamp, text};
}

inline SessionEvent agent(const QString &text, const QString &name, const QString &timestamp = stamp)
{
    return AgentNoteEvent{QStringLiteral("agent_note"), timestamp, text, name};
}

inline SessionEvent start()
{
    SessionStartEvent event;
    event.timestamp = stamp;
    event.language = QStringLiteral("en");
    return event;
}

inline SessionEvent end()
{
    SessionEndEvent event;
    event.timestamp = stamp;
    return event;
}

inline SessionEvent screenshot(const QString &file, const QString &timestamp = stamp)
{
    return ScreenshotEvent{QStringLiteral("screenshot"), timestamp, file};
}

inline SessionEvent pasted(const QString &file, const QString &timestamp = stamp)
{
    return PastedImageEvent{QStringLiteral("pasted_image"), timestamp, file};
}

inline SessionEvent photoPending(const QString &file, const QString &timestamp = stamp)
{
    PhotoPendingEvent event;
    event.timestamp = timestamp;
    event.filename = file;
    return event;
}

inline SessionEvent photoDelivered(const QString &ref)
{
    PhotoDeliveredEvent event;
    event.timestamp = stamp;
    event.ref = ref;
    return event;
}

} // namespace StreamEvents
