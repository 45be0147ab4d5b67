/*
 * Turns one log line into a SessionEvent. It first checks that the bytes are UTF-8, parses them as
 * a JSON object, and maps the "type" text to a kind by comparing it with typeString. It then reads
 * that kind's keys through Fields. Any failure throws an Error carrying one of the
 * DecodingErrorCode values, so a partly read event is never returned. The first missing or
 * mistyped key ends the decode.
 */
#include "Models/SessionEventDecoder.h"

#include "Extensions/Error.h"
#include "Extensions/WellFormedText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>

namespace {

// The codes start at 1 and count up. They become the code of the thrown Error, so reordering them
// changes what callers see.
enum DecodingErrorCode { notJson = 1, unknownType, missingKey, wrongType, invalidValue };

[[noreturn]] void fail(DecodingErrorCode code, const QString &description)
{
    throw Error(QStringLiteral("SessionEventDecoding"), code, description);
}

bool isValidUtf8(QByteArrayView bytes)
{
    // Pure ASCII is already valid UTF-8, so a decoder is built only once a byte with its high bit
    // set appears.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Stateless keeps no partial sequence back for a later call, so this single decode
            // judges the whole line.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // decode() only hands back a pending result: the bytes are decoded when it becomes a
            // QString, and only then is an error known.
            const QString decoded = decoder.decode(bytes);
            return !decoder.hasError();
        }
    return true;
}

// Field access on the parsed object, failing the line as the format requires.
class Fields
{
public:
    explicit Fields(QJsonObject object) : m_object(std::move(object)) {}

    QString text(const QString &key) const
    {
        const QJsonValue value = required(key);
        if (!value.isString())
            wrong(key);
        return wellFormedText(value.toString());
    }

    qint64 integer(const QString &key) const
    {
        const QJsonValue value = required(key);
        if (!value.isDouble())
            wrong(key);
        const double number = value.toDouble();
        // Rejects fractions such as 3.5, and magnitudes above about 9.2e18, just under the qint64
        // limit, so the cast below stays in range.
        if (std::trunc(number) != number || std::fabs(number) > 9.2e18)
            wrong(key);
        // toInteger returns the parsed integer exactly when the JSON held one that fits a qint64.
        // This matters above 2^53, where the double has lost digits. The cast double serves as the
        // fallback.
        return value.toInteger(static_cast<qint64>(number));
    }

    double number(const QString &key) const
    {
        const QJsonValue value = required(key);
        if (!value.isDouble())
            wrong(key);
        return value.toDouble();
    }

    std::optional<QString> optionalText(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        // An absent key and null both read as no value, but any other non-string, such as a
        // number, still fails.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            wrong(key);
        return wellFormedText(value.toString());
    }

    AudioSource audioSource(const QString &key) const
    {
        const std::optional<QString> raw = optionalText(key);
        // A chunk line without "source", or with a null source, reads as the microphone. An
        // unknown text fails with invalidValue.
        if (!raw)
            return AudioSource::mic;
        const std::optional<AudioSource> source = audioSourceFromRaw(*raw);
        if (!source)
            fail(invalidValue, QStringLiteral("\"%1\" is not an audio source: %2").arg(key, *raw));
        return *source;
    }

private:
    QJsonValue required(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        // Null counts as missing, so a required key given as null fails with missingKey rather
        // than wrongType.
        if (value.isUndefined() || value.isNull())
            fail(missingKey, QStringLiteral("The key \"%1\" is missing").arg(key));
        return value;
    }

    [[noreturn]] static void wrong(const QString &key)
    {
        fail(wrongType, QStringLiteral("The key \"%1\" has the wrong type").arg(key));
    }

    QJsonObject m_object;
};

std::optional<SessionEvent::Kind> kindOfType(const QString &type)
{
    // Walks indexes 0 to 8 and relies on Kind listing the kinds in payload order. For example,
    // "user_note" matches at index 2.
    for (std::size_t index = 0; index < std::variant_size_v<SessionEvent::Payload>; ++index) {
        const auto kind = static_cast<SessionEvent::Kind>(index);
        if (typeString(kind) == type)
            return kind;
    }
    return std::nullopt;
}

SessionEvent decodeRecord(SessionEvent::Kind kind, const Fields &f)
{
    const QString type = QStringLiteral("type");
    const QString timestamp = QStringLiteral("timestamp");
    switch (kind) {
    case SessionEvent::Kind::sessionStart: {
        SessionStartEvent e;
        e.type = f.text(type);
        e.version = f.integer(QStringLiteral("version"));
        e.title = f.text(QStringLiteral("title"));
        e.topic = f.text(QStringLiteral("topic"));
        e.timestamp = f.text(timestamp);
        e.audioSource = f.text(QStringLiteral("audio_source"));
        e.hushengineModel = f.text(QStringLiteral("hushengine_model"));
        e.language = f.text(QStringLiteral("language"));
        e.status = f.text(QStringLiteral("status"));
        e.imagesDir = f.optionalText(QStringLiteral("images_dir"));
        return e;
    }
    case SessionEvent::Kind::transcriptionChunk: {
        TranscriptionChunkEvent e;
        e.type = f.text(type);
        e.timestamp = f.text(timestamp);
        e.text = f.text(QStringLiteral("text"));
        e.confidence = f.number(QStringLiteral("confidence"));
        e.source = f.audioSource(QStringLiteral("source"));
        return e;
    }
    case SessionEvent::Kind::userNote:
        // A braced initializer evaluates its elements left to right, so the first failing key in
        // the order type, timestamp, field is the one reported. The element order must follow each
        // struct's member order.
        return UserNoteEvent{f.text(type), f.text(timestamp), f.text(QStringLiteral("text"))};
    case SessionEvent::Kind::screenshot:
        return ScreenshotEvent{f.text(type), f.text(timestamp), f.text(QStringLiteral("filename"))};
    case SessionEvent::Kind::pastedImage:
        return PastedImageEvent{f.text(type), f.text(timestamp), f.text(QStringLiteral("filename"))};
    case SessionEvent::Kind::photoPending:
        return PhotoPendingEvent{f.text(type), f.text(timestamp), f.text(QStringLiteral("filename")),
                                 f.text(QStringLiteral("source"))};
    case SessionEvent::Kind::photoDelivered:
        return PhotoDeliveredEvent{f.text(type), f.text(timestamp), f.text(QStringLiteral("ref"))};
    case SessionEvent::Kind::agentNote:
        return AgentNoteEvent{f.text(type), f.text(timestamp), f.text(QStringLiteral("text")),
                              f.text(QStringLiteral("agent"))};
    case SessionEvent::Kind::sessionEnd: {
        SessionEndEvent e;
        e.type = f.text(type);
        e.timestamp = f.text(timestamp);
        e.durationSeconds = f.integer(QStringLiteral("duration_seconds"));
        e.status = f.text(QStringLiteral("status"));
        e.imagesDir = f.optionalText(QStringLiteral("images_dir"));
        return e;
    }
    }
    // Reached only for a kind value outside the enum, because every case returns.
    fail(unknownType, QStringLiteral("Unknown event kind"));
}

} // namespace

SessionEvent SessionEventDecoder::decode(QByteArrayView line) const
{
    // Invalid bytes are caught before parsing, so they report as notJson with their own message.
    if (!isValidUtf8(line))
        fail(notJson, QStringLiteral("The line is not valid UTF-8"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parseError);
    // A valid JSON array or scalar passes the parser but is rejected here.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        fail(notJson, QStringLiteral("The line is not a JSON object: %1").arg(parseError.errorString()));
    Fields fields(document.object());
    const QJsonValue type = document.object().value(QStringLiteral("type"));
    // The type is checked here, ahead of any Fields access, so a missing or non-text type reports
    // unknownType rather than missingKey or wrongType.
    if (!type.isString())
        fail(unknownType, QStringLiteral("The line has no \"type\" text"));
    const std::optional<SessionEvent::Kind> kind = kindOfType(type.toString());
    if (!kind)
        fail(unknownType, QStringLiteral("Unknown event type \"%1\"").arg(type.toString()));
    return decodeRecord(*kind, fields);
}
