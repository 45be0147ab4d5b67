#pragma once

#include <QPointer>
#include <QWindow>
#include <vector>

// Hides every visible top-level window of the application for a screen grab, and shows them again
// afterwards without taking the keyboard focus from the application in front: the window that had
// the focus gets it back, the others come back without it. Destruction shows them too, so a grab
// cut short never leaves the panel hidden. Main thread only.
class OwnWindowsHider
{
public:
    OwnWindowsHider() = default;
    ~OwnWindowsHider() { showAgain(); }
    OwnWindowsHider(const OwnWindowsHider &) = delete;
    OwnWindowsHider &operator=(const OwnWindowsHider &) = delete;

    void hide();
    // Shows what hide() hid, unless it was shown or destroyed since; harmless when nothing is hidden.
    void showAgain();
    // Whether hide() hid any window that is not shown again yet.
    bool hidesAny() const { return !m_hidden.empty(); }

private:
    struct HiddenWindow
    {
        QPointer<QWindow> window;
        bool hadFocus = false;
    };

    std::vector<HiddenWindow> m_hidden;
};
