#include "Services/Session/MarkdownGenerator.h"
#include "Extensions/DateFormatters.h"
#include "support/SessionEventPrinter.h"

#include <gtest/gtest.h>

namespace {

const QString kTime = QStringLiteral("2026-03-05T14:30:45Z");
const QString kLater = QStringLiteral("2026-03-05T15:00:00Z");

SessionEvent mic(const QString &text)
{
    TranscriptionChunkEvent chunk;
    chunk.timestamp = kTime;
    chunk.text = text;
    chunk.confidence = 0.9;
    chunk.source = AudioSource::mic;
    return chunk;
}

SessionEvent device(const QString &text)
{
    TranscriptionChunkEvent chunk = *mic(text).as<TranscriptionChunkEvent>();
    chunk.source = AudioSource::device;
    return chunk;
}

SessionEvent start()
{
    SessionStartEvent event;
    event.timestamp = kTime;
    event.language = QStringLiteral("en");
    return event;
}

SessionEvent end()
{
    SessionEndEvent event;
    event.timestamp = kTime;
    return event;
}

SessionEvent userNote(const QString &text)
{
    return UserNoteEvent{QStringLiteral("user_note"), kTime, text};
}

QString shown(const QString &timestamp)
{
    return displayTimestampFormatter().string(*iso8601Formatter().date(timestamp));
}

QString generate(const QList<SessionEvent> &events, const std::optional<QString> &dataPath = std::nullopt)
{
    return MarkdownGenerator().generate(events, dataPath);
}

TEST(MarkdownGenerator, rendersEachCase)
{
    const QString tag = MarkdownGenerator::deviceTag();
    const struct
    {
        const char *name;
        QList<SessionEvent> events;
        std::optional<QString> dataPath;
        QString text;
    } cases[] = {
        {"empty", {}, std::nullopt, "\n"},
        {"start and end only", {start(), end()}, std::nullopt, "\n"},
        {"front matter",
         {start(), mic("hello"), mic("world")},
         QStringLiteral("data/T/S/session.jsonl"),
         "---\ndata: \"data/T/S/session.jsonl\"\n---\n\n\nhello world\n"},
        {"escaped data path",
         {start()},
         QStringLiteral(R"(data/a\b"c/session.jsonl)"),
         "---\n"
         R"(data: "data/a\\b\"c/session.jsonl")"
         "\n---\n\n"},
        {"source changes",
         {mic("one"), device("two"), device("three"), mic("four")},
         std::nullopt,
         "one\n\n" + tag + "two three\n\nfour\n"},
        {"end keeps the run", {mic("a"), end(), mic("b")}, std::nullopt, "a b\n"},
        {"note ends the run",
         {mic("a"), userNote("remember"), mic("b")},
         std::nullopt,
         "a\n\n> remember\n\nb\n"},
        {"multi-line note", {userNote("first\nsecond")}, std::nullopt, "> first\nsecond\n"},
        {"agent note",
         {AgentNoteEvent{QStringLiteral("agent_note"), kTime, QStringLiteral("*done*"),
                         QStringLiteral("claude")}},
         std::nullopt,
         "> **[claude]** *done*\n"},
        {"screenshot and paste",
         {ScreenshotEvent{QStringLiteral("screenshot"), kTime, QStringLiteral("screenshot_001.png")},
          PastedImageEvent{QStringLiteral("pasted_image"), kTime, QStringLiteral("pasted_001.png")}},
         std::nullopt,
         "[Screenshot — " + shown(kTime) +
             "](images/screenshot_001.png)\n![](images/screenshot_001.png)\n\n"
             "[Pasted Image — " +
             shown(kTime) + "](images/pasted_001.png)\n![](images/pasted_001.png)\n"},
        {"unparsable time",
         {ScreenshotEvent{QStringLiteral("screenshot"), QStringLiteral("sometime"), QStringLiteral("s.png")}},
         std::nullopt,
         "[Screenshot — sometime](images/s.png)\n![](images/s.png)\n"},
        {"photo announced and delivered",
         {PhotoPendingEvent{QStringLiteral("photo_pending"), kTime, QStringLiteral("p.jpg"),
                            QStringLiteral("iphone")},
          mic("talk"),
          PhotoDeliveredEvent{QStringLiteral("photo_delivered"), kLater, QStringLiteral("p.jpg")},
          mic("more")},
         std::nullopt,
         "[Photo — " + shown(kTime) + "](images/p.jpg)\n![](images/p.jpg)\n\ntalk more\n"},
        {"photo delivered without announcement",
         {PhotoDeliveredEvent{QStringLiteral("photo_delivered"), kLater, QStringLiteral("q.jpg")}},
         std::nullopt,
         "[Photo — " + shown(kLater) + "](images/q.jpg)\n![](images/q.jpg)\n"},
        {"photo never delivered",
         {PhotoPendingEvent{QStringLiteral("photo_pending"), kTime, QStringLiteral("p.jpg"),
                            QStringLiteral("iphone")}},
         std::nullopt,
         "[Photo pending — " + shown(kTime) + "]\n"},
        {"front matter after a block",
         {mic("early"), start()},
         QStringLiteral("d.jsonl"),
         "early\n---\ndata: \"d.jsonl\"\n---\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(generate(c.events, c.dataPath), c.text) << c.name;
}

} // namespace
