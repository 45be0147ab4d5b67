#include "App/StatusBarController.h"

#include "support/AppStateHarness.h"

#include <QSystemTrayIcon>
#include <gtest/gtest.h>

// A desktop without a tray: one line in the log, and the application goes on.
TEST(StatusBarWithoutTrayTest, SaysSoOnceAndKeepsTheMenu)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    AppStateHarness app{{{QStringLiteral("hasCompletedOnboarding"), true}}};
    LogCapture log("com.pallwyn.app.StatusBarController");
    StatusBarController statusBar(app.state(), [] {});
    EXPECT_EQ(log.lines(), QStringList{"The desktop shows no system tray: Pallwyn runs on with its panel and keyboard shortcuts"});
    EXPECT_NE(statusBar.menu(), nullptr);
}
