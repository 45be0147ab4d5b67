#pragma once

#include "Platform/KeyEvent.h"

#include <QList>
#include <QString>
#include <functional>

// Key-downs of a few fixed shortcuts, pressed while any application is in front. The X11 backend
// grabs the keys on the root window, so a grabbed key reaches only this application; a key that is
// pressed with other modifiers than the ones asked for (Caps Lock on, Alt held as well) is not
// grabbed and reaches the application in front as usual. On a Wayland desktop the desktop portal
// binds them where it can. Tests use a fake.
class GlobalKeyMonitor
{
public:
    // One shortcut: its key held with the monitor's modifiers.
    struct Shortcut
    {
        // A name that stays the same from run to run (the desktop keeps the person's own trigger
        // for the shortcut under it): letters, digits and "-".
        QString id;
        // One lower-case character ("r").
        QString key;
        // What the shortcut does, in the interface language, for the desktop's shortcut settings.
        QString description;
    };

    // Runs on the main thread, once for each press of a shortcut: a key held down acts once, its
    // auto-repeat is not passed on.
    using Handler = std::function<void(const KeyEvent &)>;

    virtual ~GlobalKeyMonitor() = default;

    // Called on the main thread, once. Each shortcut's key is grabbed together with exactly
    // `modifiers` (Num Lock on or off). Returns false when the desktop offers no global key grabs
    // (a Wayland session without X11, for example); the reason is logged once and the handler is
    // never called. A key that another program holds already is logged and left out; the others
    // still work.
    virtual bool start(const QList<Shortcut> &shortcuts, KeyEvent::Modifiers modifiers, Handler handler) = 0;

    // Releases the grabs; the handler is not called afterwards. Destruction stops too.
    virtual void stop() = 0;
};
