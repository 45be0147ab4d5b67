#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

// The Qt platform the program starts on. The panel, its placement and its stay-on-top hints are X11
// code, and Qt picks its Wayland platform on most Wayland desktops where it is installed; so where
// an X display is there (an X11 session, or XWayland on a Wayland desktop) the program starts on
// xcb. On a Wayland desktop whose DISPLAY names no X server that answers, Qt's Wayland platform
// runs instead of none. A platform the person chose with QT_QPA_PLATFORM always stands. Main
// thread, around the making of the application object.
class PlatformChoice
{
public:
    // Decides from the environment the program was started with.
    explicit PlatformChoice(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // "xcb" where QT_QPA_PLATFORM is unset or empty and DISPLAY names an X display, and
    // "xcb;wayland" (the first of them that starts) where WAYLAND_DISPLAY names a Wayland display
    // as well; nothing where Qt's own choice stands.
    std::optional<QByteArray> platformToSet() const { return m_platformToSet; }

    // Before the application object is made: sets QT_QPA_PLATFORM as decided.
    void applyBeforeStart() const;
    // Once the application object is made: takes QT_QPA_PLATFORM back out, so that the programs
    // Pallwyn starts (a terminal, a file manager) get the desktop's own choice, and logs once which
    // platform Qt started on and why.
    void finishStart() const;

private:
    std::optional<QByteArray> m_platformToSet;
    QString m_reason;
    // Why Qt's Wayland platform runs, where it was the fallback.
    QString m_fallbackReason;
};
