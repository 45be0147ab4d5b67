#pragma once

#include "Platform/CompositingMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The compositing manager of the X11 screen Qt's connection opened: the owner of the selection
// _NET_WM_CM_S<screen>, read when the monitor is made and followed through the XFixes extension's
// selection events (a new owner, the owner's window destroyed, its client gone), which arrive on
// Qt's own connection and are read by a native event filter on the main thread. Without an X11
// connection (Wayland, the offscreen platform) the desktop counts as composing and never changes;
// without XFixes the owner is read once.
class XcbCompositingMonitor : public CompositingMonitor, private QAbstractNativeEventFilter
{
public:
    XcbCompositingMonitor();
    ~XcbCompositingMonitor() override;
    XcbCompositingMonitor(const XcbCompositingMonitor &) = delete;
    XcbCompositingMonitor &operator=(const XcbCompositingMonitor &) = delete;

    bool isCompositing() const override { return m_compositing; }
    void setChangeHandler(ChangeHandler handler) override { m_handler = std::move(handler); }

    // The screen number of an X display name (":1", ":1.0", "host:0.2"): the number after the dot,
    // 0 without one or when it does not read as a number.
    static int screenNumber(const QByteArray &displayName);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool followSelection(bool follow);

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_selection = 0;
    // The code of XFixes' selection event, when the extension is there.
    std::optional<uint8_t> m_selectionEvent;
    bool m_compositing = true;
    ChangeHandler m_handler;
};
