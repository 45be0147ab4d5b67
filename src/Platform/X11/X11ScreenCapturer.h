#pragma once

#include "Platform/Qt/OwnWindowsHider.h"
#include "Platform/ScreenCapturer.h"

#include <QObject>
#include <chrono>
#include <vector>

class QScreen;

// The screen that shows the floating panel, grabbed from the X server without this application's
// windows: every visible top-level window of the application is hidden for the grab and shown
// again right after it, without taking the keyboard focus from the application in front (the
// window that had the focus gets it back). The picture is encoded as PNG on a worker thread; an
// all-black grab (the root window of XWayland holds no picture of the desktop) is no picture.
// Requests that arrive while a grab is pending share its picture. Main thread only.
class X11ScreenCapturer : public QObject, public ScreenCapturer
{
    Q_OBJECT

public:
    // settleTime: how long hidden windows get to leave the screen, and the windows under them to
    // redraw, before the grab.
    explicit X11ScreenCapturer(std::chrono::milliseconds settleTime = std::chrono::milliseconds(150),
                               QObject *parent = nullptr);
    ~X11ScreenCapturer() override;

    void capture(Completion done) override;

    // The screen of the first window that is a FloatingPanel, else the first screen, else none.
    static QScreen *screenForPanel();

private:
    void grab();
    static void finish(std::vector<Completion> &batch, const std::optional<QByteArray> &png);

    const std::chrono::milliseconds m_settleTime;
    std::vector<Completion> m_waiting;
    OwnWindowsHider m_ownWindows;
    bool m_grabPending = false;
};
