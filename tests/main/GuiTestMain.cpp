#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The main of tests that draw or use the clipboard: a QGuiApplication on the offscreen platform
// with a settings folder of its own.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
