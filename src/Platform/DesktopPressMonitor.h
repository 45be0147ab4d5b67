#pragma once

#include <QPoint>
#include <functional>

// Left and right mouse-button presses anywhere on the desktop, in the windows of every application,
// seen without being taken: each press still goes where it would have gone. The X11 backend reads
// the input extension's raw button events on the root window, which the server sends to whoever
// asks for them whatever window takes the press. Tests use a fake.
class DesktopPressMonitor
{
public:
    // Runs on the main thread, once for each press. position: the pointer's position as the press
    // is read, in Qt's screen coordinates (logical pixels).
    using Handler = std::function<void(QPoint position)>;

    virtual ~DesktopPressMonitor() = default;

    // Called on the main thread. Returns false when the desktop does not tell of presses in other
    // applications (no X11 display, an X server without version 2 of the input extension); the
    // handler is then never called.
    virtual bool start(Handler handler) = 0;

    // The handler is not called afterwards. Destruction stops too.
    virtual void stop() = 0;
};
