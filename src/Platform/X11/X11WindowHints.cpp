/*
 * Writes X11 window manager properties and input shapes for a QWindow over Qt's own xcb
 * connection. Both functions return without doing anything when the application has no X11
 * connection or the window is missing. keepOnAllDesktopsAndOffTaskbar merges three states into
 * _NET_WM_STATE and sets _NET_WM_DESKTOP. limitInputTo replaces the window's input shape through
 * the SHAPE extension. Each ends with a flush, so its requests reach the server without waiting
 * for Qt's next one.
 */
#include "Platform/WindowHints.h"

#include <QGuiApplication>
#include <QRect>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Looks an atom up by name, creating it when the server has none (only_if_exists is 0); a failed
// reply gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Reads an ATOM-typed property as a list of at most 1024 values; a missing property, another
// format or a failed reply gives an empty list.
std::vector<xcb_atom_t> readAtoms(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // For this 32-bit format the value length comes in bytes, so a quarter of it is the atom
        // count.
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

} // namespace

void WindowHints::keepOnAllDesktopsAndOffTaskbar(QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window)
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());

    // The states a window manager reads when the window is mapped; Qt adds its own (stays on top)
    // to the ones it finds there.
    const xcb_atom_t stateProperty = internAtom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states = readAtoms(connection, id, stateProperty);
    // Each state is added only when absent, so showing the window again and again leaves no
    // duplicates; a list that already holds _NET_WM_STATE_SKIP_TASKBAR grows by two atoms.
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t state = internAtom(connection, name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    // REPLACE writes back the whole merged list, so the states found there are kept.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateProperty, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());

    // Desktop 0xFFFFFFFF is every desktop.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
}

void WindowHints::limitInputTo(QWindow *window, const QRect &region)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The handle check means the shape goes only on a native window that already exists; winId()
    // below is not left to create one.
    if (!x11 || !x11->connection() || !window || !window->handle())
        return;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    if (region.isEmpty()) {
        // No input shape: the window's own rectangle takes the presses again.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    } else {
        // The window's coordinates are logical; the X server counts device pixels.
        const QRect pixels(region.topLeft() * window->devicePixelRatio(), region.size() * window->devicePixelRatio());
        // For example, region (10, 10, 200, 100) at a ratio of 2 becomes the device rectangle (20,
        // 20, 400, 200).
        const xcb_rectangle_t rectangle{int16_t(pixels.x()), int16_t(pixels.y()), uint16_t(pixels.width()),
                                        uint16_t(pixels.height())};
        // SET replaces any earlier input shape with this single rectangle, placed at offset 0, 0.
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             1, &rectangle);
    }
    xcb_flush(connection);
}
