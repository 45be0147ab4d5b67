#include "App/StatusBarController.h"

#include "support/AppStateHarness.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>
#include <memory>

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

// The texts of the tray's message balloons on screen.
QStringList balloonTexts()
{
    QStringList texts;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && qstrcmp(window->metaObject()->className(), "QBalloonTip") == 0)
            for (const QLabel *label : window->findChildren<QLabel *>())
                texts.append(label->text());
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

// The quit entry shows its key; the key chooses it with the menu open, with the keyboard in a text
// field of the panel (which is a Qt Quick window, as the panel is), and in a menu the panel opened.
TEST(StatusBarControllerTest, CtrlQChoosesQuitWithTheMenuOpenAndWithTheKeysInThePanel)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    AppStateHarness app{{{QStringLiteral("hasCompletedOnboarding"), true}}};
    StatusBarController statusBar(app.state(), [] {});
    int quits = 0;
    QObject::connect(statusBar.quitItem(), &QAction::triggered, [&] { ++quits; });
    QSystemTrayIcon &item = *statusBar.statusItem();
    ASSERT_TRUE(processEventsUntil([&] { return item.geometry().isValid() && !item.geometry().isEmpty(); }));

    // Opened as the icon opens it (a click here could be taken for the second of a double click).
    QMenu &menu = *statusBar.menu();
    menu.popup(item.geometry().center());
    ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    EXPECT_TRUE(processEventsUntil([&] { return quits == 1; })) << "with the menu open";
    EXPECT_TRUE(processEventsUntil([&] { return !menu.isVisible(); }));

    QQuickWindow panel;
    panel.setGeometry(300, 200, 280, 76);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextInput { x: 10; y: 10; width: 200; height: 30 }\n", QUrl());
    std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_NE(field, nullptr) << component.errorString().toStdString();
    field->setParentItem(panel.contentItem());
    panel.show();
    ASSERT_TRUE(processEventsUntil([&] { return panel.isExposed(); }));
    ASSERT_TRUE(clickAt(QPoint(320, 225)));
    ASSERT_TRUE(processEventsUntil([&] { return field->hasActiveFocus() && QGuiApplication::focusWindow() == &panel; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    EXPECT_TRUE(processEventsUntil([&] { return quits == 2; })) << "with the keys in the panel";
    EXPECT_EQ(field->property("text").toString(), QString());

    // A menu that the panel opened (a note field's right-click menu) holds the keys while it shows.
    QMenu fieldMenu;
    fieldMenu.addAction(QStringLiteral("Paste"));
    fieldMenu.popup(QPoint(320, 240));
    ASSERT_TRUE(processEventsUntil([&] { return fieldMenu.isVisible(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    EXPECT_TRUE(processEventsUntil([&] { return quits == 3; })) << "with a menu of the panel open";
}

// The idle pill has no banner: an error raised while nothing records is the tray's message; one
// raised while recording stays in the panel's banner.
TEST(StatusBarControllerTest, ASessionErrorWhileNothingRecordsIsTheTraysMessage)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    AppStateHarness app{{{QStringLiteral("hasCompletedOnboarding"), true}}};
    StatusBarController statusBar(app.state(), [] {});
    QSystemTrayIcon &item = *statusBar.statusItem();
    ASSERT_TRUE(processEventsUntil([&] { return item.geometry().isValid() && !item.geometry().isEmpty(); }));
    app.loadModel();

    app.startSession();
    app->captureFullScreenshot();
    app.screen->fail(std::make_exception_ptr(Error(ScreenCapturer::errorDomain,
                                                   int(ScreenCapturer::Failure::notTaken), "no picture")));
    ASSERT_EQ(app->sessionError(), QStringLiteral("The screenshot was not taken."));
    EXPECT_TRUE(balloonTexts().isEmpty()) << "shown while recording: " << balloonTexts().join('|').toStdString();
    app->stopSession();
    app->finalizeSession();

    QFile blocker(app.root() + "/sessions");
    ASSERT_TRUE(QFile::rename(app.root() + "/sessions", app.root() + "/sessions-moved"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should go
    blocker.close();
    app.startSession();
    ASSERT_FALSE(app->isRecording());
    ASSERT_TRUE(app->sessionError().startsWith("Failed to start session: "));
    EXPECT_TRUE(balloonTexts().contains(app->sessionError())) << balloonTexts().join('|').toStdString();
}
