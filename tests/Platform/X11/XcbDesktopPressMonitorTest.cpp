#include "Platform/X11/XcbDesktopPressMonitor.h"

#include "support/DesktopTools.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QRasterWindow>
#include <gtest/gtest.h>

namespace {

// A window of an application: it records the presses that reach it.
class PressedWindow : public QRasterWindow
{
public:
    QList<Qt::MouseButton> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.append(event->button()); }
};

bool clickAt(QPoint position, const char *button)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y()),
                    QStringLiteral("click"), QString::fromLatin1(button)});
}

class XcbDesktopPressMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        window.setGeometry(50, 50, 200, 100);
        window.show();
        ASSERT_TRUE(processEventsUntil([this] { return window.isExposed(); }));
    }

    // Presses seen by a monitor, by where they were.
    static DesktopPressMonitor::Handler recordInto(QList<QPoint> &seen)
    {
        return [&seen](QPoint position) { seen.append(position); };
    }

    PressedWindow window;
    const QPoint onTheDesktop{400, 300};
};

TEST_F(XcbDesktopPressMonitorTest, SeesLeftAndRightPressesEverywhereWithoutTakingThem)
{
    XcbDesktopPressMonitor monitor;
    QList<QPoint> seen;
    ASSERT_TRUE(monitor.start(recordInto(seen)));

    ASSERT_TRUE(clickAt(onTheDesktop, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.last(), onTheDesktop);

    ASSERT_TRUE(clickAt({100, 80}, "3"));
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == 2 && window.presses.size() == 1; }));
    EXPECT_EQ(seen.last(), QPoint(100, 80));
    EXPECT_EQ(window.presses, QList<Qt::MouseButton>{Qt::RightButton}) << "the window still takes the press";

    // The middle button is not counted; a left press after it shows it has been read.
    ASSERT_TRUE(clickAt({120, 80}, "2"));
    ASSERT_TRUE(clickAt({130, 80}, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return window.presses.size() == 3; }));
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen.mid(2), QList<QPoint>{QPoint(130, 80)});
}

TEST_F(XcbDesktopPressMonitorTest, MonitorsRunAndStopEachOnItsOwn)
{
    QList<QPoint> firstSeen;
    QList<QPoint> secondSeen;
    auto first = std::make_unique<XcbDesktopPressMonitor>();
    XcbDesktopPressMonitor second;
    ASSERT_TRUE(first->start(recordInto(firstSeen)));
    ASSERT_TRUE(second.start(recordInto(secondSeen)));

    ASSERT_TRUE(clickAt(onTheDesktop, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return firstSeen.size() == 1 && secondSeen.size() == 1; }));

    first->stop();
    ASSERT_TRUE(clickAt(onTheDesktop, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return secondSeen.size() == 2; })) << "the other one still runs";
    EXPECT_EQ(firstSeen.size(), 1);

    // Started again, then gone without a stop.
    ASSERT_TRUE(first->start(recordInto(firstSeen)));
    ASSERT_TRUE(clickAt(onTheDesktop, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return firstSeen.size() == 2 && secondSeen.size() == 3; }));
    first.reset();

    second.stop();
    // The window's press shows the click has been read: the server sends a click's raw press ahead
    // of the window's press of it, and the program reads them in that order. Neither monitor sees it.
    ASSERT_TRUE(clickAt({100, 80}, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return window.presses.size() == 1; }));
    EXPECT_EQ(secondSeen.size(), 3);
}

}
