#include "Theme/OutsidePressWatcher.h"

#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

// Another program on the display, on an X connection of its own: a window that takes the keyboard
// focus when told, as a click into another program gives it.
class OtherProgram
{
public:
    OtherProgram() : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 600, 400, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        sync();
    }
    ~OtherProgram() { xcb_disconnect(m_connection); }

    void takeFocus() { giveFocusTo(m_window); }
    // As a window manager does when the person clicks into a window.
    void giveFocusTo(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

// Runs the queued work of the event loop up to now: whatever was queued before has run by then.
void runQueuedWork()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return ran; }));
}

} // namespace

// On a desktop whose press monitor does not see the other programs (Wayland), the application
// losing the focus to another program closes the card; the focus moving between the application's
// own windows does not. Elsewhere the presses alone decide.
TEST(OutsidePressWatcherFocusTest, TheApplicationLosingTheFocusCountsWhereTheDesktopSaysSo)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWindow panel;
    panel.setGeometry(100, 100, 380, 90);
    panel.show();
    QWindow card;
    card.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    card.setTransientParent(&panel);
    card.setGeometry(200, 194, 240, 200);
    card.show();
    QWindow settings;
    settings.setGeometry(100, 500, 200, 100);
    settings.show();
    ASSERT_TRUE(
        processEventsUntil([&] { return panel.isExposed() && card.isExposed() && settings.isExposed(); }));
    OtherProgram other;
    OutsidePressWatcher watcher;
    watcher.setInsideWindow(&card);
    watcher.setActive(true);

    for (const bool focusLossCounts : {true, false}) {
        SCOPED_TRACE(focusLossCounts ? "the focus loss counts" : "the focus loss does not count");
        OutsidePressWatcher::setFocusLossCounts(focusLossCounts);
        other.giveFocusTo(xcb_window_t(panel.winId()));
        ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &panel; }));
        runQueuedWork();
        QSignalSpy outside(&watcher, &OutsidePressWatcher::pressedOutside);

        other.giveFocusTo(xcb_window_t(settings.winId()));
        ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &settings; }));
        runQueuedWork();
        EXPECT_EQ(outside.count(), 0) << "another window of the application took the focus";

        other.takeFocus();
        ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == nullptr; }));
        runQueuedWork();
        EXPECT_EQ(outside.count(), focusLossCounts ? 1 : 0);
    }
    OutsidePressWatcher::setFocusLossCounts(false);
}
