#pragma once

#include "Models/AgentNoteEvent.h"
#include "Models/PastedImageEvent.h"
#include "Models/PhotoDeliveredEvent.h"
#include "Models/PhotoPendingEvent.h"
#include "Models/ScreenshotEvent.h"
#include "Models/SessionEndEvent.h"
#include "Models/SessionStartEvent.h"
#include "Models/TranscriptionChunkEvent.h"
#include "Models/UserNoteEvent.h"

#include <QList>
#include <QString>
#include <variant>

// One event of a session's log. The payload record alone is what goes into a line; the id is
// only ever held in memory, to tell events apart.
class SessionEvent
{
public:
    // The nine kinds, in the order of the payload alternatives.
    enum class Kind {
        sessionStart,
        transcriptionChunk,
        userNote,
        screenshot,
        pastedImage,
        photoPending,
        photoDelivered,
        agentNote,
        sessionEnd
    };

    using Payload = std::variant<SessionStartEvent, TranscriptionChunkEvent, UserNoteEvent, ScreenshotEvent,
                                 PastedImageEvent, PhotoPendingEvent, PhotoDeliveredEvent, AgentNoteEvent,
                                 SessionEndEvent>;

    SessionEvent() = default;
    SessionEvent(SessionStartEvent record) : m_payload(std::move(record)) {}
    SessionEvent(TranscriptionChunkEvent record) : m_payload(std::move(record)) {}
    SessionEvent(UserNoteEvent record) : m_payload(std::move(record)) {}
    SessionEvent(ScreenshotEvent record) : m_payload(std::move(record)) {}
    SessionEvent(PastedImageEvent record) : m_payload(std::move(record)) {}
    SessionEvent(PhotoPendingEvent record) : m_payload(std::move(record)) {}
    SessionEvent(PhotoDeliveredEvent record) : m_payload(std::move(record)) {}
    SessionEvent(AgentNoteEvent record) : m_payload(std::move(record)) {}
    SessionEvent(SessionEndEvent record) : m_payload(std::move(record)) {}

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload &payload() const { return m_payload; }

    // The record when the event is of that kind, else nullptr.
    template <typename Record> const Record *as() const { return std::get_if<Record>(&m_payload); }

    QString timestamp() const;
    QString id() const;

    // Equal kind and equal fields.
    bool operator==(const SessionEvent &) const = default;

private:
    Payload m_payload;
};

// The "type" text of a kind.
QString typeString(SessionEvent::Kind kind);

// The "language" of the first session start in the list; "en" when there is none.
QString recordedLanguage(const QList<SessionEvent> &events);
