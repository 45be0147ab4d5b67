#include <QApplication>
#include <QWindow>
#include <gtest/gtest.h>

// A GUI test by default: a QApplication on the offscreen platform, no display needed.
TEST(GuiOffscreen, RunsInAQApplicationOnTheOffscreenPlatform)
{
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));

    QWindow window;
    window.resize(200, 100);
    window.show();
    EXPECT_TRUE(window.isVisible());
}
