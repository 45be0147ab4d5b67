#include "support/TestSkips.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program runs inside a QCoreApplication (queued calls, timers, notifiers) with a
// settings folder of its own, so that no test reads or writes the user's real settings. A test that
// skips makes the program exit with 77, which CTest shows as skipped (support/TestSkips.h).
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return TestSkips::runAllTests();
}
