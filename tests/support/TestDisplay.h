#pragma once

#include "support/ServiceScript.h"

#include <QString>
#include <memory>

// The display a GUI test program runs on, chosen before its QApplication exists.
//
// When QT_QPA_PLATFORM is "xcb" and PALLWYN_TEST_DISPLAY asks for a private display, start()
// starts one through scripts/services/xvfb.sh and points DISPLAY and XAUTHORITY of this process
// (and of the programs it starts) at it:
//     PALLWYN_TEST_DISPLAY=xvfb                    a bare display
//     PALLWYN_TEST_DISPLAY=xvfb+tray               with a system tray host (XEmbed)
//     PALLWYN_TEST_DISPLAY=xvfb+tray+compositor    with a compositing manager as well
// pallwyn_add_test(... GUI PLATFORM xcb [TRAY] [COMPOSITOR]) sets both variables for CTest, so a
// test gets its own display without doing anything. Run by hand with QT_QPA_PLATFORM=xcb and the
// variable unset, a test uses the DISPLAY it was given (to watch it on a real screen); on any
// other platform (offscreen) nothing is started.
//
// The display is stopped by process id when this object is destroyed, which must be after the
// QApplication is gone (the application's X connection would break first otherwise); the script's
// watcher stops it as well when the test program crashes. Main thread only.
class TestDisplay
{
public:
    // False, with the reason in error, when the environment asks for something unknown or the
    // private display does not start.
    bool start(QString *error);

    bool isPrivate() const { return m_xvfb != nullptr; }

private:
    std::unique_ptr<ServiceScript> m_xvfb;
};
