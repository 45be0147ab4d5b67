#include "support/EventLoop.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// The geometry of an X window as the X server reports it to another client.
QRect serverGeometry(WId window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!xwininfo.waitForFinished(10000) || xwininfo.exitCode() != 0)
        return {};
    const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const auto field = [&info](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}
} // namespace

// The xcb platform on the private display the GUI test main started (the size xvfb.sh gives it): a
// real X server, with no tray host unless the test asked for one.
TEST(GuiXcb, AWindowShowsOnThePrivateDisplayWhereAnotherClientReadsItsGeometry)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));

    QWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.setGeometry(100, 120, 300, 200);
    window.show();
    ASSERT_TRUE(processEventsUntil([&window] { return window.isExposed(); }));

    EXPECT_EQ(window.geometry(), QRect(100, 120, 300, 200));
    EXPECT_EQ(serverGeometry(window.winId()), QRect(100, 120, 300, 200));
}

TEST(GuiXcb, NoTrayHostUnlessAskedFor)
{
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
}
