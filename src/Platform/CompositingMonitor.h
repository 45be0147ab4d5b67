#pragma once

#include <functional>

// Whether a compositing manager draws the desktop's windows. With one, what a window leaves
// transparent shows what lies behind it; without one (a plain X11 window manager, a bare X server)
// it shows black, so a window must then leave no room around what it draws and draw no translucent
// area. The X11 backend follows the owner of the selection _NET_WM_CM_S<screen>, which a compositing
// manager holds while it runs; a desktop without X11 (Wayland) always composes. Tests use a fake.
// Main thread only.
class CompositingMonitor
{
public:
    virtual ~CompositingMonitor() = default;

    // True while a compositing manager runs.
    virtual bool isCompositing() const = 0;

    // Called on the main thread when a compositing manager has started or stopped; the receiver
    // asks isCompositing() again. One handler at a time: setting one replaces the last. The handler
    // is never called after the monitor is destroyed.
    using ChangeHandler = std::function<void()>;
    virtual void setChangeHandler(ChangeHandler handler) = 0;
};
