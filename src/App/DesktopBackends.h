#pragma once

#include "Platform/GlobalKeyMonitor.h"
#include "Platform/ScreenCapturer.h"

#include <memory>

// The desktop shell's backends that differ between an X11 and a Wayland desktop session. On X11:
// the screen grabbed from the X server, the shortcuts grabbed on it, and the presses on it that
// close a dropdown card. On Wayland, where the X display (XWayland) sees only the X11 programs and
// its root window holds no picture: the desktop portal's screenshots, its global shortcuts where
// it has them (else the X11 grabs), and a card that also closes when the panel loses the focus.
// Main thread only.
class DesktopBackends
{
public:
    explicit DesktopBackends(bool isWayland);

    std::shared_ptr<ScreenCapturer> makeScreenCapturer() const;
    std::unique_ptr<GlobalKeyMonitor> makeGlobalKeyMonitor() const;
    // Sets up, once, how dropdown cards learn of presses outside them.
    void setUpOutsidePresses() const;

private:
    const bool m_isWayland;
};
