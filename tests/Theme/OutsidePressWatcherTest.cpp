#include "Theme/OutsidePressWatcher.h"

#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// What the watcher's desktop monitors see of the test: how many run, and the running one's handler,
// through which the test presses on the desktop.
struct DesktopState
{
    bool refuses = false;
    int running = 0;
    DesktopPressMonitor::Handler handler;
};

class FakeDesktopPressMonitor : public DesktopPressMonitor
{
public:
    explicit FakeDesktopPressMonitor(DesktopState &state) : m_state(state) {}
    ~FakeDesktopPressMonitor() override { stop(); }

    bool start(Handler handler) override
    {
        if (m_state.refuses)
            return false;
        m_state.handler = std::move(handler);
        ++m_state.running;
        m_running = true;
        return true;
    }

    void stop() override
    {
        if (!m_running)
            return;
        m_running = false;
        --m_state.running;
        m_state.handler = nullptr;
    }

private:
    DesktopState &m_state;
    bool m_running = false;
};

class OutsidePressWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OutsidePressWatcher::setDesktopPressMonitorFactory(
            [this] { return std::make_unique<FakeDesktopPressMonitor>(desktop); });
        // The card's window: its shadow's room around the card at (110, 104) to (290, 300).
        cardWindow.setGeometry(80, 100, 240, 232);
        cardWindow.show();
        panel.setGeometry(0, 0, 380, 90);
        panel.show();
        watcher.setInsideWindow(&cardWindow);
        watcher.setInsideArea(QRectF(110, 104, 180, 196));
    }

    void TearDown() override { OutsidePressWatcher::setDesktopPressMonitorFactory({}); }

    DesktopState desktop;
    QWindow cardWindow;
    QWindow panel;
    OutsidePressWatcher watcher;
};

TEST_F(OutsidePressWatcherTest, RunsAMonitorWhileActiveOnly)
{
    EXPECT_EQ(desktop.running, 0);
    watcher.setActive(true);
    EXPECT_EQ(desktop.running, 1);
    watcher.setActive(false);
    EXPECT_EQ(desktop.running, 0);

    {
        OutsidePressWatcher removed;
        removed.setActive(true);
        EXPECT_EQ(desktop.running, 1);
    }
    EXPECT_EQ(desktop.running, 0) << "a watcher removed while active stops its monitor";
}

TEST_F(OutsidePressWatcherTest, DesktopPressesCountOutsideTheCardAndTheApplicationsOtherWindows)
{
    QWindow hidden;
    hidden.setGeometry(600, 600, 100, 100);
    const struct
    {
        const char *where;
        QPoint position;
        bool counts;
    } presses[] = {
        {"on the card", {200, 200}, false},
        {"on the card's top left corner", {110, 104}, false},
        {"on the card's shadow", {95, 200}, true},
        {"below the card, on its shadow", {200, 320}, true},
        {"on the panel", {200, 40}, false},
        {"where a hidden window of the application lies", {650, 650}, true},
        {"on the rest of the desktop", {900, 700}, true},
    };
    watcher.setActive(true);
    for (const auto &press : presses) {
        SCOPED_TRACE(press.where);
        QSignalSpy outside(&watcher, &OutsidePressWatcher::pressedOutside);
        ASSERT_TRUE(desktop.handler);
        desktop.handler(press.position);
        EXPECT_EQ(outside.count(), 0) << "reported after the press, never during it";
        QCoreApplication::processEvents();
        EXPECT_EQ(outside.count(), press.counts ? 1 : 0);
    }
}

TEST_F(OutsidePressWatcherTest, WithoutADesktopMonitorTheApplicationsOwnPressesStillCount)
{
    desktop.refuses = true;
    watcher.setActive(true);
    EXPECT_EQ(desktop.running, 0);
    QSignalSpy outside(&watcher, &OutsidePressWatcher::pressedOutside);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &press);
    EXPECT_TRUE(processEventsUntil([&] { return outside.count() == 1; }));
}

}
