/*
 * Tests that session events are written and read as single JSON lines. SessionEventEncoder writes
 * one exact line per event, with keys in alphabetical order and fixed escaping and number
 * formatting, and SessionEventDecoder turns a line back into an equal SessionEvent or throws
 * Error. Helpers build example events on a fixed timestamp so expected lines can be given byte for
 * byte. Further tests cover id(), the convenience constructors that stamp their own kind and time,
 * and recordedLanguage.
 */
#include "Extensions/Error.h"
#include "Models/SessionEvent.h"
#include "Models/SessionEventDecoder.h"
#include "Models/SessionEventEncoder.h"

#include "support/SessionEventPrinter.h"
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <limits>

namespace {

// A fixed timestamp, so expected lines and ids can be spelled out in full.
const QString kTime = QStringLiteral("2026-03-05T14:30:45Z");

QByteArray encode(const SessionEvent &event)
{
    // A new encoder per call, so no state can carry from one case to the next.
    return SessionEventEncoder().encode(event);
}

SessionEvent decode(const QByteArray &line)
{
    return SessionEventDecoder().decode(line);
}

// Turns the decoder's Error into false; an exception of any other type still escapes and fails the
// test.
bool decodes(const QByteArray &line)
{
    try {
        decode(line);
        return true;
    } catch (const Error &) {
        return false;
    }
}

// The status and version fields are not set here, yet "recording" and 1 appear in the expected
// line.
SessionStartEvent exampleStart()
{
    SessionStartEvent start;
    start.title = QStringLiteral("Untitled");
    start.topic = QStringLiteral("Untitled");
    start.timestamp = kTime;
    start.audioSource = QStringLiteral("System Default");
    start.hushengineModel = QStringLiteral("openai_whisper-base");
    start.language = QStringLiteral("en");
    return start;
}

TranscriptionChunkEvent chunk(const QString &text, double confidence = 0.92,
                              AudioSource source = AudioSource::mic)
{
    TranscriptionChunkEvent event;
    event.timestamp = kTime;
    event.text = text;
    event.confidence = confidence;
    event.source = source;
    return event;
}

// The end's "completed" status likewise appears in the line without being set here.
SessionEndEvent exampleEnd(std::optional<QString> imagesDir = std::nullopt)
{
    SessionEndEvent end;
    end.timestamp = kTime;
    end.durationSeconds = 754;
    end.imagesDir = std::move(imagesDir);
    return end;
}

struct LineCase
{
    const char *name;
    SessionEvent event;
    QByteArray line;
};

// Each kind with its exact line; every line also reads back to the same event.
class ExampleLines : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ExampleLines, encodeByteForByteAndReadBack)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(encode(c.event), c.line) << c.name;
    // Decoding the exact line must give back an event equal to the one encoded.
    EXPECT_EQ(decode(c.line), c.event) << c.name;
}

SessionStartEvent startWithImages()
{
    SessionStartEvent start = exampleStart();
    // The slashes in this path are written as "\/" in the expected line.
    start.imagesDir = QStringLiteral("sessions/Work/2026-03-05_143045_Standup_k3x9/images");
    return start;
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, ExampleLines,
    ::testing::Values(
        LineCase{
            "start", exampleStart(),
            R"({"audio_source":"System Default","hushengine_model":"openai_whisper-base","language":"en","status":"recording","timestamp":"2026-03-05T14:30:45Z","title":"Untitled","topic":"Untitled","type":"session_start","version":1})"},
        LineCase{
            "start with images", startWithImages(),
            R"({"audio_source":"System Default","hushengine_model":"openai_whisper-base","images_dir":"sessions\/Work\/2026-03-05_143045_Standup_k3x9\/images","language":"en","status":"recording","timestamp":"2026-03-05T14:30:45Z","title":"Untitled","topic":"Untitled","type":"session_start","version":1})"},
        LineCase{
            "chunk", chunk(QStringLiteral("Your message here")),
            R"({"confidence":0.92,"source":"mic","text":"Your message here","timestamp":"2026-03-05T14:30:45Z","type":"transcription_chunk"})"},
        LineCase{"user note",
                 UserNoteEvent{QStringLiteral("user_note"), kTime, QStringLiteral("Your message here")},
                 R"({"text":"Your message here","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})"},
        LineCase{
            "screenshot",
            ScreenshotEvent{QStringLiteral("screenshot"), kTime, QStringLiteral("screenshot_001.png")},
            R"({"filename":"screenshot_001.png","timestamp":"2026-03-05T14:30:45Z","type":"screenshot"})"},
        LineCase{"pasted",
                 PastedImageEvent{QStringLiteral("pasted_image"), kTime, QStringLiteral("pasted_002.png")},
                 R"({"filename":"pasted_002.png","timestamp":"2026-03-05T14:30:45Z","type":"pasted_image"})"},
        LineCase{
            "photo pending",
            PhotoPendingEvent{QStringLiteral("photo_pending"), kTime, QStringLiteral("IMG_1.heic"),
                              QStringLiteral("iphone")},
            R"({"filename":"IMG_1.heic","source":"iphone","timestamp":"2026-03-05T14:30:45Z","type":"photo_pending"})"},
        LineCase{"photo delivered",
                 PhotoDeliveredEvent{QStringLiteral("photo_delivered"), kTime, QStringLiteral("IMG_1.heic")},
                 R"({"ref":"IMG_1.heic","timestamp":"2026-03-05T14:30:45Z","type":"photo_delivered"})"},
        LineCase{
            "agent note",
            AgentNoteEvent{QStringLiteral("agent_note"), kTime, QStringLiteral("Your message here"),
                           QStringLiteral("claude")},
            R"({"agent":"claude","text":"Your message here","timestamp":"2026-03-05T14:30:45Z","type":"agent_note"})"},
        LineCase{
            "end", exampleEnd(),
            R"({"duration_seconds":754,"status":"completed","timestamp":"2026-03-05T14:30:45Z","type":"session_end"})"},
        LineCase{
            "end with images", exampleEnd(QStringLiteral("sessions/T/S/images")),
            R"({"duration_seconds":754,"images_dir":"sessions\/T\/S\/images","status":"completed","timestamp":"2026-03-05T14:30:45Z","type":"session_end"})"}),
    [](const auto &info) {
        // Test parameter names may hold only letters, digits and underscores, so "start with
        // images" becomes "start_with_images".
        std::string name = info.param.name;
        // The cast to unsigned char keeps bytes above 0x7f from reaching isalnum as negative
        // values, which is undefined.
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(SessionEventEncoding, escapesExactlyTheListedCharacters)
{
    const struct
    {
        QString text;
        QByteArray written;
    } cases[] = {
        {QStringLiteral("say \"hi\""), R"(say \"hi\")"},
        {QStringLiteral("a\\b"), R"(a\\b)"},
        {QStringLiteral("a/b"), R"(a\/b)"},
        {QStringLiteral("line\nnext"), R"(line\nnext)"},
        {QStringLiteral("cr\r"), R"(cr\r)"},
        {QStringLiteral("tab\t"), R"(tab\t)"},
        {QStringLiteral("bs\b"), R"(bs\b)"},
        {QStringLiteral("ff\f"), R"(ff\f)"},
        {QString(QChar(0x01)) + QChar(0x1f), R"(\u0001\u001f)"},
        {QStringLiteral("del\x7f"), "del\x7f"},
        {QStringLiteral("中文 é 😀"), "中文 é 😀"},
    };
    for (const auto &c : cases) {
        const UserNoteEvent note{QStringLiteral("user_note"), kTime, c.text};
        const QByteArray line = encode(note);
        EXPECT_EQ(line,
                  R"({"text":")" + c.written + R"(","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})");
        // No raw newline can appear in the output, so every event stays on one line.
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_EQ(decode(line), SessionEvent(note)) << c.text.toStdString();
    }
}

// JSON's escapes can spell half of a surrogate pair, which UTF-8 cannot hold: such a half reads as
// U+FFFD, and an event that holds one (a phone's note) is written with U+FFFD, not with a "?"
// that no reader could tell from a question mark. Either way the line reads back as it was.
TEST(SessionEventCoding, halfOfASurrogatePairBecomesTheReplacementCharacter)
{
    const QString replaced = QStringLiteral("a\uFFFDb \uFFFD 😀");
    // Lone halves are read as U+FFFD, while a complete pair still decodes to its emoji.
    const SessionEvent read = decode(R"({"text":"a\ud800b \udfff \ud83d\ude00","timestamp":"t","type":"user_note"})");
    EXPECT_EQ(read.as<UserNoteEvent>()->text, replaced);
    // Re-encoding the replaced text and reading it again gives the same event.
    EXPECT_EQ(decode(encode(read)), read);

    const UserNoteEvent halves{QStringLiteral("user_note"), kTime,
                               QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b ") + QChar(0xDFFF) +
                                   QStringLiteral(" 😀")};
    const QByteArray line = encode(halves);
    // The bytes EF BF BD are the UTF-8 form of U+FFFD, written for each lone half in the note.
    EXPECT_EQ(line, R"({"text":"a)" "\xEF\xBF\xBD" R"(b )" "\xEF\xBF\xBD"
                    R"( 😀","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})");
    EXPECT_EQ(decode(line).as<UserNoteEvent>()->text, replaced);
}

TEST(SessionEventEncoding, writesNumbersInTheirShortestForm)
{
    const struct
    {
        double confidence;
        QByteArray written;
    } cases[] = {{0.92, "0.92"}, {0.8734567, "0.8734567"}, {1.0, "1"},      {0.0, "0"},
                 {0.5, "0.5"},   {5e-05, "5e-05"},         {1e21, "1e+21"}, {-0.25, "-0.25"},
                 // Exponent form by magnitude only, not wherever it happens to be shorter.
                 {0.0001, "0.0001"}, {0.00012, "0.00012"}, {1.5e-07, "1.5e-07"}, {-5e-05, "-5e-05"},
                 {1e6, "1000000"}, {1e15, "1000000000000000"}, {1e16, "1e+16"}, {-0.0, "-0"}};
    for (const auto &c : cases) {
        const QByteArray line = encode(chunk(QStringLiteral("x"), c.confidence));
        EXPECT_TRUE(line.startsWith("{\"confidence\":" + c.written + ",")) << line.toStdString();
        // The decoded value must equal the original double exactly, so the short form loses
        // nothing.
        EXPECT_EQ(decode(line).as<TranscriptionChunkEvent>()->confidence, c.confidence);
    }
    SessionEndEvent negative = exampleEnd();
    negative.durationSeconds = -3;
    // An integer field is written without a decimal point, negatives included.
    EXPECT_TRUE(encode(negative).startsWith(R"({"duration_seconds":-3,)"));
}

TEST(SessionEventEncoding, refusesAConfidenceThatIsNotFinite)
{
    // JSON has no spelling for NaN or infinity, so encoding one throws Error rather than writing a
    // line.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        EXPECT_THROW(encode(chunk(QStringLiteral("x"), bad)), Error);
}

TEST(SessionEventDecoding, acceptsAnAgentsOwnFormatting)
{
    const QByteArray lines[] = {
        R"({"type":"agent_note","timestamp":"2026-03-05T14:30:45Z","text":"Your message here","agent":"claude"})",
        R"({"type": "agent_note", "timestamp": "2026-03-05T14:30:45Z", "text": "Your message here", "agent": "claude"})",
        "{\"type\":\"agent_note\",\"timestamp\":\"2026-03-05T14:30:45Z\",\"text\":\"Your message "
        "here\",\"agent\":\"claude\"}\r",
        R"({"agent":"claude","extra":[1,2],"text":"Your \u006dessage here","timestamp":"2026-03-05T14:30:45Z","type":"agent_note"})",
    };
    const AgentNoteEvent expected{QStringLiteral("agent_note"), kTime, QStringLiteral("Your message here"),
                                  QStringLiteral("claude")};
    for (const QByteArray &line : lines)
        EXPECT_EQ(decode(line), SessionEvent(expected)) << line.toStdString();
    // Re-encoding any accepted form gives the canonical sorted, compact line.
    EXPECT_EQ(
        encode(decode(lines[1])),
        R"({"agent":"claude","text":"Your message here","timestamp":"2026-03-05T14:30:45Z","type":"agent_note"})");
}

TEST(SessionEventDecoding, readsOptionalFieldsLeniently)
{
    // A missing or null source falls back to mic, and "device" selects the other value.
    const auto noSource =
        decode(R"({"confidence":1,"text":"hi","timestamp":"t","type":"transcription_chunk"})");
    EXPECT_EQ(noSource.as<TranscriptionChunkEvent>()->source, AudioSource::mic);
    const auto nullSource =
        decode(R"({"confidence":1,"source":null,"text":"hi","timestamp":"t","type":"transcription_chunk"})");
    EXPECT_EQ(nullSource.as<TranscriptionChunkEvent>()->source, AudioSource::mic);
    const auto device = decode(
        R"({"confidence":1,"source":"device","text":"hi","timestamp":"t","type":"transcription_chunk"})");
    EXPECT_EQ(device.as<TranscriptionChunkEvent>()->source, AudioSource::device);
    const auto end = decode(
        R"({"duration_seconds":5,"images_dir":null,"status":"completed","timestamp":"t","type":"session_end"})");
    EXPECT_EQ(end.as<SessionEndEvent>()->imagesDir, std::nullopt);
    // A photo's source is free text, unlike a chunk's source, which must be mic or device.
    const auto photo =
        decode(R"({"filename":"a.jpg","source":"anything at all","timestamp":"t","type":"photo_pending"})");
    EXPECT_EQ(photo.as<PhotoPendingEvent>()->source, QStringLiteral("anything at all"));
}

TEST(SessionEventDecoding, refusesBadLines)
{
    // Beyond the commented lines: a confidence written as text, a chunk source outside mic and
    // device, a start without a version or with a non-integer one, a duration written as text, and
    // an images_dir that is not text are all refused.
    const QByteArray bad[] = {
        "",
        "not json",
        "[1,2]",
        R"({"text":"hi","timestamp":"t","type":"user_note")",  // truncated
        R"({"text":"hi","timestamp":"t"})",                    // no type
        R"({"text":"hi","timestamp":"t","type":7})",           // type not text
        R"({"text":"hi","timestamp":"t","type":"User_Note"})", // case differs
        R"({"text":"hi","timestamp":"t","type":"note"})",      // unknown kind
        R"({"timestamp":"t","type":"user_note"})",             // required key missing
        R"({"text":null,"timestamp":"t","type":"user_note"})", // required key null
        R"({"text":5,"timestamp":"t","type":"user_note"})",    // wrong type
        R"({"confidence":"0.9","text":"hi","timestamp":"t","type":"transcription_chunk"})",
        R"({"confidence":1,"source":"iphone","text":"hi","timestamp":"t","type":"transcription_chunk"})",
        R"({"confidence":1,"source":1,"text":"hi","timestamp":"t","type":"transcription_chunk"})",
        R"({"audio_source":"a","hushengine_model":"m","language":"en","status":"recording","timestamp":"t","title":"x","topic":"y","type":"session_start"})",
        R"({"audio_source":"a","hushengine_model":"m","language":"en","status":"recording","timestamp":"t","title":"x","topic":"y","type":"session_start","version":1.5})",
        R"({"duration_seconds":"5","status":"completed","timestamp":"t","type":"session_end"})",
        R"({"duration_seconds":5,"images_dir":3,"status":"completed","timestamp":"t","type":"session_end"})",
        R"({"text":"hi","timestamp":"t","type":"agent_note"})",               // agent missing
        "{\"text\":\"\xff\xfe\",\"timestamp\":\"t\",\"type\":\"user_note\"}", // invalid UTF-8
        "{\"text\":\"\xc3\",\"timestamp\":\"t\",\"type\":\"user_note\"}",     // cut multi-byte
        "{\"text\":\"\xc0\xaf\",\"timestamp\":\"t\",\"type\":\"user_note\"}", // overlong slash
        "{\"text\":\"\xed\xa0\x80\",\"timestamp\":\"t\",\"type\":\"user_note\"}", // encoded surrogate
    };
    // Each line must make the decoder throw Error.
    for (const QByteArray &line : bad)
        EXPECT_FALSE(decodes(line)) << line.toStdString();
}

TEST(SessionEventDecoding, readsAOneMegabyteLine)
{
    // 1024 * 1024 = 1,048,576 characters round-trip intact, so the decoder has no smaller
    // line-length limit.
    const QString text(1024 * 1024, QLatin1Char('a'));
    const AgentNoteEvent note{QStringLiteral("agent_note"), kTime, text, QStringLiteral("claude")};
    EXPECT_EQ(decode(encode(note)), SessionEvent(note));
}

// An id is a kind prefix, an underscore and the timestamp, followed for some kinds by a suffix. A
// chunk uses its first ten user-perceived characters ("Hello ther" from "Hello there, everyone");
// a file event uses its filename and an agent note the agent's name; a note and an end add
// nothing.
TEST(SessionEventId, formsTheIdFromKindTimeAndContent)
{
    const struct
    {
        SessionEvent event;
        QString id;
    } cases[] = {
        {chunk(QStringLiteral("Hello there, everyone")), "chunk_" + kTime + "_Hello ther"},
        {chunk(QStringLiteral("abc")), "chunk_" + kTime + "_abc"},
        {chunk(QStringLiteral(
             "e\u0301e\u0301e\u0301e\u0301e\u0301👍🏽👍🏽👍🏽👍🏽👍🏽xyz")),
         "chunk_" + kTime + "_" +
             QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301👍🏽👍🏽👍🏽👍🏽👍🏽")},
        {UserNoteEvent{QStringLiteral("user_note"), kTime, QStringLiteral("x")}, "note_" + kTime},
        {ScreenshotEvent{QStringLiteral("screenshot"), kTime, QStringLiteral("s.png")},
         "screenshot_" + kTime + "_s.png"},
        {PastedImageEvent{QStringLiteral("pasted_image"), kTime, QStringLiteral("p.png")},
         "pasted_" + kTime + "_p.png"},
        {PhotoPendingEvent{QStringLiteral("photo_pending"), kTime, QStringLiteral("a.jpg"),
                           QStringLiteral("iphone")},
         "photo_pending_" + kTime + "_a.jpg"},
        {PhotoDeliveredEvent{QStringLiteral("photo_delivered"), kTime, QStringLiteral("a.jpg")},
         "photo_delivered_" + kTime + "_a.jpg"},
        {AgentNoteEvent{QStringLiteral("agent_note"), kTime, QStringLiteral("x"), QStringLiteral("claude")},
         "agent_" + kTime + "_claude"},
        {exampleEnd(), "end_" + kTime},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.event.id(), c.id);
    const QString startId = SessionEvent(exampleStart()).id();
    EXPECT_TRUE(startId.endsWith(kTime));
    for (const auto &c : cases)
        EXPECT_FALSE(c.id.startsWith(startId.chopped(kTime.size())));
}

TEST(SessionEventId, sharesIdsWithinOneSecondButNotEquality)
{
    const SessionEvent first = chunk(QStringLiteral("Hello there, everyone"));
    const SessionEvent second = chunk(QStringLiteral("Hello there, all"));
    // Both texts begin "Hello ther", so the ids match while equality still compares every field.
    EXPECT_EQ(first.id(), second.id());
    EXPECT_NE(first, second);
    const SessionEvent noteA = UserNoteEvent{QStringLiteral("user_note"), kTime, QStringLiteral("a")};
    const SessionEvent noteB = UserNoteEvent{QStringLiteral("user_note"), kTime, QStringLiteral("b")};
    EXPECT_EQ(noteA.id(), noteB.id());
    EXPECT_NE(noteA, noteB);
}

TEST(SessionEventModel, stampsKindAndTimeInConvenienceRecords)
{
    const TranscriptionChunkEvent chunkNow(QStringLiteral("hi"), 0.5, AudioSource::device);
    EXPECT_EQ(chunkNow.type, QStringLiteral("transcription_chunk"));
    // Checks that the convenience constructors stamp the current time in UTC in this 20-character
    // form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(chunkNow.timestamp)
                    .hasMatch());
    const SessionEndEvent endNow(12, QStringLiteral("completed"), std::nullopt);
    EXPECT_EQ(endNow.type, QStringLiteral("session_end"));
    EXPECT_EQ(endNow.timestamp.size(), 20);
}

TEST(SessionEventModel, recordedLanguageIsTheFirstStartsLanguage)
{
    // The language of the first start event in the list is returned, and "en" when the list holds
    // no start event, including an empty list.
    EXPECT_EQ(recordedLanguage({}), QStringLiteral("en"));
    SessionStartEvent zh = exampleStart();
    zh.language = QStringLiteral("zh");
    SessionStartEvent en = exampleStart();
    EXPECT_EQ(recordedLanguage({chunk(QStringLiteral("a")), zh, en}), QStringLiteral("zh"));
    EXPECT_EQ(recordedLanguage({chunk(QStringLiteral("a"))}), QStringLiteral("en"));
}

} // namespace
