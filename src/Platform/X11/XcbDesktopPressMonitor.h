#pragma once

#include "Platform/DesktopPressMonitor.h"

// Presses on the whole X11 desktop: raw button-press events of the master pointers, asked for on
// the root windows of Qt's own xcb connection and read back through a native event filter on the
// main thread. Raw events go to every client that asks, whoever takes the press (no grab). The
// monitors that run share one selection: the server keeps a single mask for the program on each
// window, so one monitor stopping must not end another's presses. A raw event carries no position;
// the pointer's position is asked for as it arrives. Without an X11 connection or the input
// extension start() returns false.
class XcbDesktopPressMonitor : public DesktopPressMonitor
{
public:
    XcbDesktopPressMonitor() = default;
    ~XcbDesktopPressMonitor() override;
    XcbDesktopPressMonitor(const XcbDesktopPressMonitor &) = delete;
    XcbDesktopPressMonitor &operator=(const XcbDesktopPressMonitor &) = delete;

    bool start(Handler handler) override;
    void stop() override;

private:
    bool m_started = false;
};
