#include "Platform/X11/XcbDesktopPressMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
constexpr uint8_t leftButton = 1;
constexpr uint8_t rightButton = 3;

// The program's selection of raw presses and the filter that reads them, made when the first
// monitor starts and gone when the last one stops. Main thread only.
class RawPressSelection final : public QAbstractNativeEventFilter
{
public:
    // Nothing when there is no X11 connection or the server refuses the selection.
    static RawPressSelection *make();
    ~RawPressSelection() override;

    void add(const void *monitor, DesktopPressMonitor::Handler handler);
    // Whether monitors are left.
    bool remove(const void *monitor);
    // Calls the monitor's handler, when it still runs.
    void report(const void *monitor, QPoint position) const;

private:
    RawPressSelection(xcb_connection_t *connection, uint8_t inputOpcode, std::vector<uint32_t> roots);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool select(bool selected);
    QPoint pointerPosition() const;

    xcb_connection_t *m_connection;
    uint8_t m_inputOpcode;
    std::vector<uint32_t> m_roots;
    std::vector<std::pair<const void *, DesktopPressMonitor::Handler>> m_handlers;
};

// A plain pointer: nothing of it runs at the program's exit, after the X11 connection is gone.
RawPressSelection *g_selection = nullptr;

RawPressSelection *RawPressSelection::make()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(connection, &xcb_input_id);
    if (!input || !input->present)
        return nullptr;
    std::vector<uint32_t> roots;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
        roots.push_back(screens.data->root);
    auto *selection = new RawPressSelection(connection, input->major_opcode, std::move(roots));
    if (!selection->select(true)) {
        delete selection;
        return nullptr;
    }
    QCoreApplication::instance()->installNativeEventFilter(selection);
    return selection;
}

RawPressSelection::RawPressSelection(xcb_connection_t *connection, uint8_t inputOpcode, std::vector<uint32_t> roots)
    : m_connection(connection), m_inputOpcode(inputOpcode), m_roots(std::move(roots))
{
}

RawPressSelection::~RawPressSelection()
{
    // Without the application its connection is closed, and the server has dropped the selection.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        select(false);
    }
}

void RawPressSelection::add(const void *monitor, DesktopPressMonitor::Handler handler)
{
    m_handlers.emplace_back(monitor, std::move(handler));
}

bool RawPressSelection::remove(const void *monitor)
{
    std::erase_if(m_handlers, [monitor](const auto &entry) { return entry.first == monitor; });
    return !m_handlers.empty();
}

void RawPressSelection::report(const void *monitor, QPoint position) const
{
    const auto entry = std::find_if(m_handlers.begin(), m_handlers.end(),
                                    [monitor](const auto &candidate) { return candidate.first == monitor; });
    if (entry == m_handlers.end())
        return;
    // A copy: the handler may stop its own monitor.
    const DesktopPressMonitor::Handler handler = entry->second;
    handler(position);
}

// The selection names the master pointers: Qt's own selections on the root window name every
// device and stay untouched. Returns whether the server took it.
bool RawPressSelection::select(bool selected)
{
    struct
    {
        xcb_input_event_mask_t header;
        uint32_t mask;
    } events{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, selected ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    bool taken = true;
    for (uint32_t root : m_roots) {
        xcb_generic_error_t *error =
            xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, root, 1, &events.header));
        if (error) {
            taken = false;
            std::free(error);
        }
    }
    return taken;
}

bool RawPressSelection::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return false;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_inputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    // Qt asks for no raw events of its own and would read this one as a pointer event: it is kept
    // from Qt.
    const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
    if (press->detail != leftButton && press->detail != rightButton)
        return true;
    const QPoint position = pointerPosition();
    std::vector<const void *> monitors;
    for (const auto &entry : m_handlers)
        monitors.push_back(entry.first);
    // A handler may stop monitors, its own or others, and the last one's stop deletes this
    // selection: each is looked for anew, and nothing of this one is touched after.
    for (const void *monitor : monitors) {
        if (!g_selection)
            break;
        g_selection->report(monitor, position);
    }
    return true;
}

QPoint RawPressSelection::pointerPosition() const
{
    QPoint position;
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_roots.front()), nullptr);
    if (reply) {
        position = QPoint(reply->root_x, reply->root_y);
        std::free(reply);
    }
    // The server counts device pixels; Qt's screen coordinates are logical.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    return QPoint(qRound(position.x() / ratio), qRound(position.y() / ratio));
}
}

XcbDesktopPressMonitor::~XcbDesktopPressMonitor()
{
    stop();
}

bool XcbDesktopPressMonitor::start(Handler handler)
{
    stop();
    if (!g_selection)
        g_selection = RawPressSelection::make();
    if (!g_selection)
        return false;
    g_selection->add(this, std::move(handler));
    m_started = true;
    return true;
}

void XcbDesktopPressMonitor::stop()
{
    if (!m_started)
        return;
    m_started = false;
    if (!g_selection->remove(this)) {
        delete g_selection;
        g_selection = nullptr;
    }
}
