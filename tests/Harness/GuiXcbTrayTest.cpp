#include "support/EventLoop.h"

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

// The private display with the tray host the test asked for: a tray icon is embedded in it.
TEST(GuiXcbTray, TheTrayHostTakesTheIcon)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    EXPECT_TRUE(processEventsUntil([&icon] { return !icon.geometry().isEmpty(); }))
        << "the icon was not embedded";
}
