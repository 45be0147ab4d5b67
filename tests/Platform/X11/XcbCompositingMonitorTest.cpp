#include "Platform/X11/XcbCompositingMonitor.h"

#include "support/CompositingManager.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

// The compositing manager of the test's private display, which has none until a test starts one.

namespace {

// The selection a compositing manager of screen 0 holds.
xcb_atom_t compositorSelection(xcb_connection_t *connection)
{
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

} // namespace

TEST(XcbCompositingMonitorTest, TheScreenNumberOfADisplayName)
{
    const std::pair<const char *, int> cases[] = {
        {":1", 0}, {":1.0", 0}, {":0.2", 2}, {"host:10.1", 1}, {"[::1]:3.1", 1}, {":4.x", 0}, {"", 0},
    };
    for (const auto &[name, screen] : cases)
        EXPECT_EQ(XcbCompositingMonitor::screenNumber(name), screen) << name;
}

TEST(XcbCompositingMonitorTest, FollowsACompositingManagerAsItStartsAndStops)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    XcbCompositingMonitor monitor;
    int changes = 0;
    monitor.setChangeHandler([&] { ++changes; });
    EXPECT_FALSE(monitor.isCompositing());

    CompositingManager compositor;
    ASSERT_TRUE(compositor.start());
    ASSERT_TRUE(processEventsUntil([&] { return monitor.isCompositing(); }));
    EXPECT_EQ(changes, 1);
    // A monitor made while one runs sees it at once.
    EXPECT_TRUE(XcbCompositingMonitor().isCompositing());

    compositor.stop();
    ASSERT_TRUE(processEventsUntil([&] { return !monitor.isCompositing(); }));
    EXPECT_EQ(changes, 2);
}

TEST(XcbCompositingMonitorTest, AnOwnerWhoseWindowGoesEndsCompositing)
{
    XcbCompositingMonitor monitor;
    ASSERT_FALSE(monitor.isCompositing());

    // Another client takes the selection with a window of its own, then destroys that window.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t window = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(other, window, compositorSelection(other), XCB_CURRENT_TIME);
    xcb_flush(other);
    EXPECT_TRUE(processEventsUntil([&] { return monitor.isCompositing(); }));

    xcb_destroy_window(other, window);
    xcb_flush(other);
    EXPECT_TRUE(processEventsUntil([&] { return !monitor.isCompositing(); }));
    xcb_disconnect(other);
}
