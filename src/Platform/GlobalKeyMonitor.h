#pragma once

#include "Platform/KeyEvent.h"

#include <QStringList>
#include <functional>

// Key-downs of a few fixed shortcuts, pressed while any application is in front. The X11 backend
// grabs the keys on the root window, so a grabbed key reaches only this application; a key that is
// pressed with other modifiers than the ones asked for (Caps Lock on, Alt held as well) is not
// grabbed and reaches the application in front as usual. Tests use a fake.
class GlobalKeyMonitor
{
public:
    // Runs on the main thread, once for each key-down (auto-repeat included).
    using Handler = std::function<void(const KeyEvent &)>;

    virtual ~GlobalKeyMonitor() = default;

    // Called on the main thread, once. keys: one lower-case character each ("r"), each grabbed
    // together with exactly `modifiers` (Num Lock on or off). Returns false when the desktop offers
    // no global key grabs (a Wayland session without X11, for example); the reason is logged once
    // and the handler is never called. A key that another program holds already is logged and
    // left out; the others still work.
    virtual bool start(const QStringList &keys, KeyEvent::Modifiers modifiers, Handler handler) = 0;

    // Releases the grabs; the handler is not called afterwards. Destruction stops too.
    virtual void stop() = 0;
};
