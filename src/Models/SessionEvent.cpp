/*
 * Derives values from the SessionEvent variant: its timestamp, an in-memory id, the "type" text of
 * each kind, and the language recorded by a log's first session start. The id is a kind prefix,
 * then the timestamp, then for most kinds a field that tells apart events sharing a timestamp.
 */
#include "Models/SessionEvent.h"

#include "Extensions/Overloaded.h"

#include <QTextBoundaryFinder>

namespace {

// The first count user-perceived characters of text (all of it when shorter).
QString firstCharacters(const QString &text, int count)
{
    // Grapheme boundaries keep combining marks and multi-code-point characters whole, so the cut
    // never splits a character. For example, "e" followed by a combining accent counts as one
    // character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // The text runs out of boundaries before count is reached, so all of it is taken.
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace

QString SessionEvent::timestamp() const
{
    // Every payload struct has a timestamp field, so one generic lambda serves all nine
    // alternatives.
    return std::visit([](const auto &record) { return record.timestamp; }, m_payload);
}

QString SessionEvent::id() const
{
    const QString underscore = QStringLiteral("_");
    // Chunks append their first ten characters, image events their filename, delivered photos
    // their ref and agent notes their agent, so equal timestamps can still give distinct ids. For
    // example, a chunk at T saying "Hello world, again" gets "chunk_T_Hello worl". Starts, user
    // notes and ends use the timestamp alone.
    return std::visit(Overloaded{
                          [](const SessionStartEvent &e) { return QStringLiteral("start_") + e.timestamp; },
                          [&](const TranscriptionChunkEvent &e) {
                              return QStringLiteral("chunk_") + e.timestamp + underscore +
                                     firstCharacters(e.text, 10);
                          },
                          [](const UserNoteEvent &e) { return QStringLiteral("note_") + e.timestamp; },
                          [&](const ScreenshotEvent &e) {
                              return QStringLiteral("screenshot_") + e.timestamp + underscore + e.filename;
                          },
                          [&](const PastedImageEvent &e) {
                              return QStringLiteral("pasted_") + e.timestamp + underscore + e.filename;
                          },
                          [&](const PhotoPendingEvent &e) {
                              return QStringLiteral("photo_pending_") + e.timestamp + underscore + e.filename;
                          },
                          [&](const PhotoDeliveredEvent &e) {
                              return QStringLiteral("photo_delivered_") + e.timestamp + underscore + e.ref;
                          },
                          [&](const AgentNoteEvent &e) {
                              return QStringLiteral("agent_") + e.timestamp + underscore + e.agent;
                          },
                          [](const SessionEndEvent &e) { return QStringLiteral("end_") + e.timestamp; },
                      },
                      m_payload);
}

QString typeString(SessionEvent::Kind kind)
{
    // The decoder's kindOfType looks kinds up by these texts, so changing one changes which lines
    // decode.
    switch (kind) {
    case SessionEvent::Kind::sessionStart:
        return QStringLiteral("session_start");
    case SessionEvent::Kind::transcriptionChunk:
        return QStringLiteral("transcription_chunk");
    case SessionEvent::Kind::userNote:
        return QStringLiteral("user_note");
    case SessionEvent::Kind::screenshot:
        return QStringLiteral("screenshot");
    case SessionEvent::Kind::pastedImage:
        return QStringLiteral("pasted_image");
    case SessionEvent::Kind::photoPending:
        return QStringLiteral("photo_pending");
    case SessionEvent::Kind::photoDelivered:
        return QStringLiteral("photo_delivered");
    case SessionEvent::Kind::agentNote:
        return QStringLiteral("agent_note");
    case SessionEvent::Kind::sessionEnd:
        return QStringLiteral("session_end");
    }
    return {};
}

QString recordedLanguage(const QList<SessionEvent> &events)
{
    // Only the first start counts; any later start is ignored.
    for (const SessionEvent &event : events)
        if (const auto *start = event.as<SessionStartEvent>())
            return start->language;
    return QStringLiteral("en");
}
