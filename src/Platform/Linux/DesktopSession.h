#pragma once

#include <QProcessEnvironment>

// The kind of desktop session the program runs in, as the desktop tells its programs through the
// environment. Any thread.
class DesktopSession
{
public:
    // A Wayland session: WAYLAND_DISPLAY is set, or XDG_SESSION_TYPE is "wayland". Its programs may
    // still reach an X display (XWayland), whose root window holds no picture of the desktop and
    // whose key grabs work only while an X11 window has the focus.
    static bool isWayland(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
};
