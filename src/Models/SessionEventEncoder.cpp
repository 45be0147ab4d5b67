/*
 * Builds the line's bytes directly, so key order, escaping and number text are fixed byte for
 * byte. Each payload alternative feeds its keys to LineWriter in ascending order. LineWriter
 * inserts the commas, escapes strings, writes integers in decimal and doubles in shortest form.
 * finish() then closes the object and hands over the bytes.
 */
#include "Models/SessionEventEncoder.h"

#include "Extensions/Error.h"
#include "Extensions/Overloaded.h"
#include "Extensions/WellFormedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Builds one compact JSON object; the caller adds the keys already in ascending order.
class LineWriter
{
public:
    LineWriter()
    {
        m_bytes.reserve(160);
        // writeKey treats a buffer of exactly this one brace as holding no key yet, so the first
        // key gets no comma.
        m_bytes.append('{');
    }

    LineWriter &text(const char *key, const QString &value)
    {
        writeKey(key);
        writeString(wellFormedText(value).toUtf8());
        return *this;
    }

    LineWriter &optionalText(const char *key, const std::optional<QString> &value)
    {
        // An empty optional writes no key at all rather than null. The decoder reads both absence
        // and null as no value.
        return value ? text(key, *value) : *this;
    }

    LineWriter &integer(const char *key, qint64 value)
    {
        writeKey(key);
        // Plain decimal with a leading minus sign, for example -42.
        m_bytes.append(QByteArray::number(value));
        return *this;
    }

    LineWriter &number(const char *key, double value)
    {
        // NaN and infinities have no JSON form, so encoding fails instead of producing a line that
        // could not be read back.
        if (!std::isfinite(value))
            throw Error(QStringLiteral("SessionEventEncoding"), 1,
                        QStringLiteral("The value of \"%1\" is not a finite number and cannot be written")
                            .arg(QLatin1String(key)));
        writeKey(key);
        appendShortestNumber(value);
        return *this;
    }

    QByteArray finish()
    {
        m_bytes.append('}');
        return std::move(m_bytes);
    }

private:
    // The fewest digits that read back as the same double. Plain decimal for ordinary
    // magnitudes (0.0001, 0.92, 1, 1000000); exponent form only below 0.0001 and from 1e16 on
    // (5e-05, 1e+16), whatever text happens to be shorter.
    void appendShortestNumber(double value)
    {
        char buffer[64];
        // Scientific form without a precision gives the shortest round-trip digits. It is used
        // first to learn the decimal exponent: 0.00005 gives "5e-05", exponent -5, which is kept;
        // 0.92 gives "9.2e-01", exponent -1, which is rewritten below.
        const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        const char *exponentMark = std::find(buffer, scientific.ptr, 'e');
        int exponent = 0;
        // Steps over a "+" because from_chars rejects a leading plus. A "-" is parsed as part of
        // the exponent.
        std::from_chars(exponentMark + (exponentMark[1] == '+' ? 2 : 1), scientific.ptr, exponent);
        // 1e16 has exponent 16 and stays "1e+16". 1000000 has exponent 6 and goes on to the fixed
        // form.
        if (value != 0 && (exponent < -4 || exponent >= 16)) {
            m_bytes.append(buffer, scientific.ptr - buffer);
            return;
        }
        // Fixed form without a precision is also shortest round-trip, so 0.0001 gives "0.0001", 1
        // gives "1" and 1000000 gives "1000000", with no trailing ".0".
        const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        m_bytes.append(buffer, fixed.ptr - buffer);
    }

    void writeKey(const char *key)
    {
        if (m_bytes.size() > 1)
            m_bytes.append(',');
        // Keys are copied without escaping; every key passed in this file is a plain literal.
        m_bytes.append('"').append(key).append("\":");
    }

    void writeString(const QByteArray &utf8)
    {
        static const char hex[] = "0123456789abcdef";
        m_bytes.append('"');
        // Works on UTF-8 bytes. Every byte of a multi-byte sequence is at least 0x80 and falls to
        // the default branch, so non-ASCII text is copied raw.
        for (const char c : utf8) {
            const auto byte = static_cast<unsigned char>(c);
            switch (byte) {
            case '"':
                m_bytes.append("\\\"");
                break;
            case '\\':
                m_bytes.append("\\\\");
                break;
            // The slash is written as "\/", which JSON permits, and this is part of the fixed line
            // format.
            case '/':
                m_bytes.append("\\/");
                break;
            case '\n':
                m_bytes.append("\\n");
                break;
            case '\r':
                m_bytes.append("\\r");
                break;
            case '\t':
                m_bytes.append("\\t");
                break;
            case '\b':
                m_bytes.append("\\b");
                break;
            case '\f':
                m_bytes.append("\\f");
                break;
            default:
                if (byte < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xf]};
                    m_bytes.append(escape, sizeof escape);
                } else {
                    m_bytes.append(c);
                }
            }
        }
        m_bytes.append('"');
    }

    QByteArray m_bytes;
};

} // namespace

QByteArray SessionEventEncoder::encode(const SessionEvent &event) const
{
    LineWriter line;
    std::visit(Overloaded{
                   [&](const SessionStartEvent &e) {
                       // The calls follow ascending key order. LineWriter does not sort, so a new
                       // key must be slotted into its place by hand.
                       line.text("audio_source", e.audioSource)
                           .text("hushengine_model", e.hushengineModel)
                           .optionalText("images_dir", e.imagesDir)
                           .text("language", e.language)
                           .text("status", e.status)
                           .text("timestamp", e.timestamp)
                           .text("title", e.title)
                           .text("topic", e.topic)
                           .text("type", e.type)
                           .integer("version", e.version);
                   },
                   [&](const TranscriptionChunkEvent &e) {
                       // The source is written through AudioSource's rawValue, the text that
                       // audioSourceFromRaw reads back in the decoder.
                       line.number("confidence", e.confidence)
                           .text("source", rawValue(e.source))
                           .text("text", e.text)
                           .text("timestamp", e.timestamp)
                           .text("type", e.type);
                   },
                   [&](const UserNoteEvent &e) {
                       line.text("text", e.text).text("timestamp", e.timestamp).text("type", e.type);
                   },
                   [&](const ScreenshotEvent &e) {
                       line.text("filename", e.filename).text("timestamp", e.timestamp).text("type", e.type);
                   },
                   [&](const PastedImageEvent &e) {
                       line.text("filename", e.filename).text("timestamp", e.timestamp).text("type", e.type);
                   },
                   [&](const PhotoPendingEvent &e) {
                       line.text("filename", e.filename)
                           .text("source", e.source)
                           .text("timestamp", e.timestamp)
                           .text("type", e.type);
                   },
                   [&](const PhotoDeliveredEvent &e) {
                       line.text("ref", e.ref).text("timestamp", e.timestamp).text("type", e.type);
                   },
                   [&](const AgentNoteEvent &e) {
                       line.text("agent", e.agent)
                           .text("text", e.text)
                           .text("timestamp", e.timestamp)
                           .text("type", e.type);
                   },
                   [&](const SessionEndEvent &e) {
                       // "duration_seconds" sorts before "images_dir", so the integer comes first
                       // here.
                       line.integer("duration_seconds", e.durationSeconds)
                           .optionalText("images_dir", e.imagesDir)
                           .text("status", e.status)
                           .text("timestamp", e.timestamp)
                           .text("type", e.type);
                   },
               },
               event.payload());
    // finish moves the buffer out, so the writer is spent after this call.
    return line.finish();
}
