#include "Platform/X11/XcbGlobalKeyMonitor.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// A desktop without X11 (here the offscreen platform, as in a Wayland session without XWayland):
// no global shortcuts, said once in the log, and no handler call ever.
TEST(XcbGlobalKeyMonitorOffscreenTest, WithoutX11TheMonitorSaysSoAndStaysOff)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    static QStringList warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg)
            warnings.append(text);
    });
    XcbGlobalKeyMonitor monitor;
    const bool started = monitor.start({{QStringLiteral("key-r"), QStringLiteral("r"), QString()}},
                                       KeyEvent::Modifier::command, [](const KeyEvent &) { FAIL(); });
    qInstallMessageHandler(previous);
    EXPECT_FALSE(started);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Global shortcuts are unavailable")));
    monitor.stop();
}
