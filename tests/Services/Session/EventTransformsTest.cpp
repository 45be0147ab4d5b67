#include "Services/Session/EventTransforms.h"
#include "support/SessionEventPrinter.h"

#include <gtest/gtest.h>

namespace {

SessionEvent chunk(const QString &text, AudioSource source = AudioSource::mic)
{
    TranscriptionChunkEvent event;
    event.timestamp = QStringLiteral("2026-03-05T14:30:45Z");
    event.text = text;
    event.confidence = 0.9;
    event.source = source;
    return event;
}

SessionEvent note(const QString &text)
{
    return UserNoteEvent{QStringLiteral("user_note"), QStringLiteral("2026-03-05T14:30:45Z"), text};
}

QList<SessionEvent> distinctChunks(int count)
{
    QList<SessionEvent> events;
    for (int i = 0; i < count; ++i)
        events.append(chunk(QStringLiteral("sentence number %1 stands alone").arg(i)));
    return events;
}

using EventTransforms::deduplicated;

TEST(EventTransforms, dropsRepeatsOfRecentKeptChunks)
{
    const SessionEvent said = chunk(QStringLiteral("we ship the release on friday"));
    const SessionEvent again = chunk(QStringLiteral("We ship the release on Friday!"), AudioSource::device);
    EXPECT_TRUE(deduplicated({}, QStringLiteral("en"), 10).isEmpty());
    EXPECT_EQ(deduplicated({said, note("n"), again}, QStringLiteral("en"), 10),
              QList<SessionEvent>({said, note("n")}));
    EXPECT_EQ(deduplicated({said, again}, QStringLiteral("en"), 0), QList<SessionEvent>({said, again}));
}

TEST(EventTransforms, theWindowHoldsTheLastKeptChunksOnly)
{
    const SessionEvent first = chunk(QStringLiteral("we ship the release on friday"));
    // Ten other kept chunks push the first one out of the window.
    QList<SessionEvent> events = {first};
    events.append(distinctChunks(10));
    events.append(first);
    EXPECT_EQ(deduplicated(events, QStringLiteral("en"), 10).size(), 12);
    // Nine keep it inside; notes and session events do not shift the window.
    events = {first};
    events.append(distinctChunks(9));
    for (int i = 0; i < 5; ++i)
        events.append(note(QStringLiteral("note %1").arg(i)));
    events.append(first);
    EXPECT_EQ(deduplicated(events, QStringLiteral("en"), 10).size(), 15);
    // A dropped repeat does not enter the window either.
    events = {first, first};
    events.append(distinctChunks(9));
    events.append(first);
    EXPECT_EQ(deduplicated(events, QStringLiteral("en"), 10).size(), 10);
}

TEST(EventTransforms, judgesEachChunkByItsOwnSourcesPolicy)
{
    const SessionEvent mic = chunk(QStringLiteral("今天天气很好我们出去"));
    const SessionEvent device = chunk(QStringLiteral("今天天气很好，我们出去玩"), AudioSource::device);
    // System audio in Chinese compares character pairs and finds the repeat ...
    EXPECT_EQ(deduplicated({mic, device}, QStringLiteral("zh-Hans"), 10), QList<SessionEvent>({mic}));
    // ... the microphone's word policy sees one or two stretches and never a repeat.
    EXPECT_EQ(deduplicated({device, mic}, QStringLiteral("zh"), 10), QList<SessionEvent>({device, mic}));
    EXPECT_EQ(deduplicated({mic, device}, QStringLiteral("en"), 10), QList<SessionEvent>({mic, device}));
}

TEST(EventTransforms, keepsEveryOtherEventUnchangedAndInOrder)
{
    SessionStartEvent start;
    start.language = QStringLiteral("en");
    const QList<SessionEvent> events = {
        start, note("same note words here"), note("same note words here"),
        ScreenshotEvent{QStringLiteral("screenshot"), QStringLiteral("t"), QStringLiteral("s.png")},
        SessionEndEvent{}};
    EXPECT_EQ(deduplicated(events, QStringLiteral("en"), 10), events);
}

} // namespace
