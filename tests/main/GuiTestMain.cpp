#include "support/TestDisplay.h"
#include "support/TestSkips.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

// The main of the GUI test programs: a QApplication (windows, the tray icon, the clipboard) on the
// platform CTest chose for the test (offscreen, or xcb on a private Xvfb, see TestDisplay), with a
// settings folder of its own, so that no test reads or writes the user's real settings. Skips end
// the program as support/TestSkips.h says.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // A GUI test reaches no session bus: neither the desktop's (its tray, its accessibility bus)
    // nor one that libdbus would launch on demand and leave running.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pallwyn-test-session-bus");

    // Declared before the application, so the display outlives the application's connection to it.
    TestDisplay display;
    QString error;
    if (!display.start(&error)) {
        fprintf(stderr, "GuiTestMain: %s\n", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return TestSkips::runAllTests();
}
