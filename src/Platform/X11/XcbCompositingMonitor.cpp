/*
 * Tracks whether a compositing manager owns the _NET_WM_CM_S<n> selection of the screen that Qt's
 * xcb connection opened. The constructor finds the screen from DISPLAY, falling back to screen 0,
 * and interns the selection atom. It subscribes to XFixes selection events when the extension
 * answers a version query, and only then reads the current owner. nativeEventFilter updates
 * m_compositing from each matching notification and calls the change handler only when the value
 * flips. Whenever setup stops early, m_compositing keeps its initial true.
 */
#include "Platform/X11/XcbCompositingMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeReply
{
    // xcb replies are malloc'ed blocks, so they are released with std::free.
    void operator()(void *reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// Walks the setup's list of roots to the number-th screen; a number past the last screen gives
// null.
xcb_screen_t *screenAt(xcb_connection_t *connection, int number)
{
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; screens.rem; xcb_screen_next(&screens), ++index)
        if (index == number)
            return screens.data;
    return nullptr;
}

} // namespace

XcbCompositingMonitor::XcbCompositingMonitor()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    int number = screenNumber(qgetenv("DISPLAY"));
    xcb_screen_t *screen = screenAt(connection, number);
    // A screen number the server does not have, such as 3 on a one-screen display, falls back to
    // screen 0 so the selection name matches a real screen.
    if (!screen) {
        number = 0;
        screen = screenAt(connection, number);
    }
    if (!screen)
        return;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    ReplyPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(name.size()), name.constData()), nullptr));
    // Without the atom nothing is followed, and m_connection stays null.
    if (!atom)
        return;
    m_connection = connection;
    m_root = screen->root;
    m_selection = atom->atom;

    // Changes are asked for before the owner is read, so that none falls between the two.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // A client states the version it speaks before its first XFixes request.
        ReplyPointer<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        // The event code is stored and the filter installed only when the server accepted the
        // subscription, so a set m_selectionEvent also tells the destructor that there is
        // something to undo.
        if (version && followSelection(true)) {
            m_selectionEvent = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
    ReplyPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr));
    // A failed reply counts as no compositor.
    m_compositing = owner && owner->owner != XCB_NONE;
}

XcbCompositingMonitor::~XcbCompositingMonitor()
{
    // Without the application its connection is closed, and the server has dropped the selection.
    if (m_selectionEvent && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        // A zero event mask ends the subscription.
        followSelection(false);
    }
}

int XcbCompositingMonitor::screenNumber(const QByteArray &displayName)
{
    const qsizetype colon = displayName.lastIndexOf(':');
    // The dot is looked for only after the last colon, so a dot in the host part is skipped:
    // "host.lan:1" gives 0 and "host:0.2" gives 2.
    const qsizetype dot = displayName.indexOf('.', colon + 1);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int number = displayName.mid(dot + 1).toInt(&ok);
    // Text that does not read as a number, as in ":0.x", gives 0, and so does a negative number
    // such as ":0.-1".
    return ok && number >= 0 ? number : 0;
}

bool XcbCompositingMonitor::followSelection(bool follow)
{
    // These are the three notifications that nativeEventFilter tells apart: a new owner, the
    // owner's window destroyed, and its client closing.
    const uint32_t events = follow ? XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
            | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE
                                   : 0;
    // The checked request, together with xcb_request_check, waits for the server's answer, so a
    // refusal shows up here as an error.
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_xfixes_select_selection_input_checked(m_connection, m_root, m_selection, events));
    const bool taken = !error;
    std::free(error);
    return taken;
}

bool XcbCompositingMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The mask drops the high bit that marks an event sent by another client; the filter is
    // installed only once m_selectionEvent holds a value.
    if ((event->response_type & 0x7f) != *m_selectionEvent)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_selection)
        return false;
    // A new owner starts compositing; the owner's window destroyed or its client gone ends it.
    const bool compositing = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_NONE;
    // Repeated notices of the same state, such as one compositor taking the selection over from
    // another, do not call the handler.
    if (compositing != m_compositing) {
        m_compositing = compositing;
        if (m_handler)
            m_handler();
    }
    // Qt reads selection events too (the clipboard's, its own view of the compositor).
    return false;
}
