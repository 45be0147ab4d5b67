#include "Models/Stream/DisplayBlockFolder.h"
#include "Extensions/DateFormatters.h"
#include "Models/Stream/StreamEvents.h"
#include "support/SessionEventPrinter.h"

#include <gtest/gtest.h>

using namespace StreamEvents;

namespace {

// A block written as "mic:alpha beta", "device:gamma", "note_…" (the single event's id) or
// "agent:NAME:text@time", so that a table row reads as the rows a person would see.
std::string describe(const DisplayBlock &block)
{
    switch (block.kind) {
    case DisplayBlock::Kind::mergedTranscription:
        return (block.source == AudioSource::mic ? "mic:" : "device:") + block.text.toStdString();
    case DisplayBlock::Kind::singleEvent:
        return block.id.toStdString();
    case DisplayBlock::Kind::agentNote:
        return "agent:" + block.agent.toStdString() + ":" + block.text.toStdString() + "@" +
               block.timestamp.toStdString();
    }
    return {};
}

std::vector<std::string> describe(const QList<DisplayBlock> &blocks)
{
    std::vector<std::string> rows;
    for (const DisplayBlock &block : blocks)
        rows.push_back(describe(block));
    return rows;
}

struct FoldCase
{
    const char *name;
    QList<SessionEvent> events;
    std::vector<std::string> rows;
};

} // namespace

TEST(DisplayBlockFolder, foldsConsecutiveSegmentsOfOneSourceIntoOneRow)
{
    const std::string time = displayTimeText(stamp).toStdString();
    const std::vector<FoldCase> cases = {
        {"nothing", {}, {}},
        {"only the session start", {start()}, {}},
        {"a change of source ends the run",
         {mic("alpha"), mic("beta"), device("gamma"), mic("delta")},
         {"mic:alpha beta", "device:gamma", "mic:delta"}},
        {"a typed note ends the run", {mic("alpha"), note("n"), mic("beta")},
         {"mic:alpha", "note_" + stamp.toStdString(), "mic:beta"}},
        {"a session end does not", {mic("alpha"), end(), mic("beta")}, {"mic:alpha beta"}},
        {"a run goes on across start and end", {start(), device("a"), start(), end(), device("b")},
         {"device:a b"}},
        {"a delivered photo ends the run though it shows nothing",
         {mic("alpha"), photoDelivered("p.jpg"), mic("beta")},
         {"mic:alpha", "photo_delivered_" + stamp.toStdString() + "_p.jpg", "mic:beta"}},
        {"an empty text keeps its place between two spaces", {mic("alpha"), mic(""), mic("beta")},
         {"mic:alpha  beta"}},
        {"texts are joined untrimmed", {mic(" a "), mic("b ")}, {"mic: a  b "}},
        {"an agent note ends the run and keeps its shown time",
         {mic("alpha"), agent("look here", "claude"), mic("beta")},
         {"mic:alpha", "agent:claude:look here@" + time, "mic:beta"}},
        {"an agent note with a time that does not parse shows none",
         {agent("x", "Claude", QStringLiteral("yesterday"))}, {"agent:Claude:x@"}},
        {"markers each make a row",
         {screenshot("s.png"), pasted("p.png"), photoPending("i.jpg")},
         {"screenshot_" + stamp.toStdString() + "_s.png", "pasted_" + stamp.toStdString() + "_p.png",
          "photo_pending_" + stamp.toStdString() + "_i.jpg"}},
    };
    for (const FoldCase &c : cases)
        EXPECT_EQ(describe(buildDisplayBlocks(c.events)), c.rows) << c.name;
}

TEST(DisplayBlockFolder, aRunTakesTheIdOfItsFirstSegment)
{
    const QList<SessionEvent> events = {mic("alpha", QStringLiteral("2026-03-05T14:30:45Z")),
                                        mic("beta", QStringLiteral("2026-03-05T14:30:50Z"))};
    const QList<DisplayBlock> blocks = buildDisplayBlocks(events);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.first().id, events.first().id());
    EXPECT_EQ(blocks.first().source, AudioSource::mic);
}

TEST(DisplayBlockFolder, aSegmentAfterARunOfItsSourceChangesOnlyTheLastRow)
{
    DisplayBlockFolder folder;
    EXPECT_EQ(folder.append(mic("alpha")), DisplayBlockFolder::Change::blockAppended);
    EXPECT_EQ(folder.changeFor(mic("beta")), DisplayBlockFolder::Change::lastBlockChanged);
    EXPECT_EQ(folder.append(mic("beta")), DisplayBlockFolder::Change::lastBlockChanged);
    EXPECT_EQ(folder.append(end()), DisplayBlockFolder::Change::none);
    EXPECT_EQ(folder.append(mic("gamma")), DisplayBlockFolder::Change::lastBlockChanged);
    EXPECT_EQ(folder.append(note("n")), DisplayBlockFolder::Change::blockAppended);
    // After a row of its own the next segment starts a new run, also of the same source.
    EXPECT_EQ(folder.changeFor(mic("delta")), DisplayBlockFolder::Change::blockAppended);
    EXPECT_EQ(folder.blocks().size(), 2);
    EXPECT_EQ(folder.blocks().first().text, QStringLiteral("alpha beta gamma"));
}

TEST(DisplayBlockFolder, timeTextIsTheShownTimeOrNothing)
{
    EXPECT_EQ(displayTimeText(stamp),
              displayTimestampFormatter().string(*iso8601Formatter().date(stamp)));
    EXPECT_FALSE(displayTimeText(stamp).isEmpty());
    for (const QString &bad : {QString(), QStringLiteral("yesterday"), QStringLiteral("2026-03-05 14:30")})
        EXPECT_EQ(displayTimeText(bad), QString()) << bad.toStdString();
}
