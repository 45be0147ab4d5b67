#include "App/StatusBarController.h"

#include "support/AppStateHarness.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

// The tray icon in a real XEmbed tray on the private display, its menu opened and chosen with the
// mouse as a person does.

namespace {

bool clickAt(QPoint point)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

QStringList entryTexts(const QMenu &menu)
{
    QStringList texts;
    for (QAction *action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

} // namespace

TEST(StatusBarControllerTest, TheMenuIsRetitledWhenItOpensAndItsEntryCallsTheDelegate)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    AppStateHarness app{{{QStringLiteral("hasCompletedOnboarding"), true}}};
    int menuActions = 0;
    StatusBarController statusBar(app.state(), [&] { ++menuActions; });

    QSystemTrayIcon &item = *statusBar.statusItem();
    EXPECT_TRUE(item.isVisible());
    EXPECT_FALSE(item.icon().isNull());
    EXPECT_EQ(item.toolTip(), QStringLiteral("Pallwyn"));
    ASSERT_TRUE(processEventsUntil([&] { return item.geometry().isValid() && !item.geometry().isEmpty(); }))
        << "the icon sits in the tray";

    QMenu &menu = *statusBar.menu();
    EXPECT_EQ(entryTexts(menu), (QStringList{"Start Session", "---", "Quit Pallwyn"}));
    EXPECT_EQ(statusBar.quitItem()->shortcut(), QKeySequence(QKeySequence::Quit));

    // Recording starts while the menu is closed: the entry keeps its title until the menu opens.
    app.loadModel();
    app.startSession();
    EXPECT_EQ(statusBar.sessionItem()->text(), QStringLiteral("Start Session"));
    ASSERT_TRUE(clickAt(item.geometry().center()));
    ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(statusBar.sessionItem()->text(), QStringLiteral("Stop Session"));

    // Choosing the entry calls the delegate's action, whatever it says.
    const QRect entry = menu.actionGeometry(statusBar.sessionItem());
    ASSERT_TRUE(clickAt(menu.mapToGlobal(entry.center())));
    ASSERT_TRUE(processEventsUntil([&] { return menuActions == 1; }));
    EXPECT_TRUE(processEventsUntil([&] { return !menu.isVisible(); }));

    // Stopped: the next opening says Start again.
    app->stopSession();
    ASSERT_TRUE(clickAt(item.geometry().center()));
    ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(statusBar.sessionItem()->text(), QStringLiteral("Start Session"));
    menu.hide();
}
