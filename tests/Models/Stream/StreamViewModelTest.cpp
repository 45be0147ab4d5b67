#include "Models/Stream/StreamViewModel.h"
#include "Models/Stream/StreamEvents.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace StreamEvents;
using Target = StreamViewModel::ScrollTarget;

namespace {

QList<Target> targets(const QSignalSpy &spy)
{
    QList<Target> result;
    for (const QList<QVariant> &args : spy)
        result.append(args.at(0).value<Target>());
    return result;
}

} // namespace

TEST(StreamViewModel, theBottomIsTheLowestLineShown)
{
    struct Case
    {
        QString mic, device;
        qsizetype blocks;
        Target target;
    };
    const std::vector<Case> cases = {
        {"", "", 0, Target::None},
        {"", "", 3, Target::LastBlock},
        {"hel", "", 3, Target::PartialMic},
        {"", "wor", 0, Target::PartialDevice},
        {"hel", "wor", 3, Target::PartialDevice},
        {" ", "", 0, Target::PartialMic}, // a text of spaces is shown, so it counts
    };
    for (const Case &c : cases)
        EXPECT_EQ(StreamViewModel::bottomTarget(c.mic, c.device, c.blocks), c.target)
            << c.mic.toStdString() << "|" << c.device.toStdString() << "|" << c.blocks;
}

TEST(StreamViewModel, listeningShowsWhileRecordingWithNothingElseToShow)
{
    struct Case
    {
        qsizetype blocks;
        QString mic, device;
        bool recording, shows;
    };
    const std::vector<Case> cases = {
        {0, "", "", true, true},   {0, "", "", false, false}, {1, "", "", true, false},
        {0, "a", "", true, false}, {0, "", "b", true, false}, {0, " ", "", true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StreamViewModel::showsListening(c.blocks, c.mic, c.device, c.recording), c.shows);
}

TEST(StreamViewModel, listeningGoesAsSoonAsTheFirstRowOrUnconfirmedTextComes)
{
    StreamViewModel stream;
    stream.setRecording(true);
    stream.setEvents({start()});
    EXPECT_TRUE(stream.showsListening());
    stream.setMicPartialText(QStringLiteral("hel"));
    EXPECT_FALSE(stream.showsListening());
    stream.setMicPartialText({});
    EXPECT_TRUE(stream.showsListening());
    stream.setEvents({start(), mic("hello")});
    EXPECT_FALSE(stream.showsListening());
    stream.setEvents({});
    stream.setRecording(false);
    EXPECT_FALSE(stream.showsListening());
}

TEST(StreamViewModel, scrollsOnlyOnceOnScreenAndByTheTriggersRules)
{
    StreamViewModel stream;
    QSignalSpy scrolls(&stream, &StreamViewModel::scrollRequested);
    // Values the view starts with scroll nothing.
    stream.setRecording(true);
    stream.setEvents({start(), mic("alpha")});
    stream.setMicPartialText(QStringLiteral("be"));
    EXPECT_TRUE(scrolls.isEmpty());

    stream.appear(); // on screen: to the bottom
    stream.setDevicePartialText(QStringLiteral("noise"));
    stream.setMicPartialText(QStringLiteral("bet"));
    // A new event scrolls to the last row even with unconfirmed text below it.
    stream.setEvents({start(), mic("alpha"), mic("beta")});
    // Same count, new last id: folded again, no scroll.
    stream.setEvents({start(), mic("alpha"), note("n")});
    stream.setDevicePartialText({});
    stream.setMicPartialText({});
    EXPECT_EQ(targets(scrolls), QList<Target>({Target::PartialMic, Target::PartialDevice, Target::PartialDevice,
                                               Target::LastBlock, Target::PartialMic, Target::LastBlock}));
    EXPECT_EQ(stream.blocks()->rowCount(), 2);

    // A list that becomes empty folds to nothing and scrolls nowhere.
    scrolls.clear();
    stream.setEvents({});
    EXPECT_TRUE(scrolls.isEmpty());
    EXPECT_EQ(stream.blocks()->rowCount(), 0);
}
