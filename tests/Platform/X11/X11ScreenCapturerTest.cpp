#include "Platform/X11/X11ScreenCapturer.h"

#include "App/FloatingPanel.h"
#include "support/EventLoop.h"
#include "support/ScreenCaptures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

constexpr uint32_t green = 0x00ff00;
constexpr uint32_t blue = 0x0000ff;

// Another program on the display: a window that the X server fills with one colour.
class OtherProgramWindow
{
public:
    OtherProgramWindow(const QRect &frame, uint32_t color) : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {color, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(frame.x()), int16_t(frame.y()),
                          uint16_t(frame.width()), uint16_t(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        xcb_aux_sync();
    }
    ~OtherProgramWindow() { xcb_disconnect(m_connection); }

    // The desktop's own background under every window.
    static void paintDesktop(uint32_t color)
    {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &color);
        xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        xcb_disconnect(connection);
    }

private:
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

// One of the application's own windows besides the panel, painted solid magenta.
class MagentaWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::magenta); }
};

QColor pixelAt(const QImage &image, QPoint point)
{
    return image.pixelColor(point);
}

} // namespace

// The panel over another program's window, and a second window of the application over the bare
// desktop: the screenshot shows the other program and the desktop, not the application.
TEST(X11ScreenCapturerTest, CapturesTheScreenWithoutTheApplicationsWindowsAndShowsThemAgain)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    OtherProgramWindow::paintDesktop(green);
    OtherProgramWindow other(QRect(100, 100, 500, 500), blue);

    FloatingPanel panel(QRect(200, 200, 380, 440), true);
    panel.show();
    MagentaWindow card;
    card.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    card.setGeometry(900, 300, 200, 100);
    card.show();
    ASSERT_TRUE(processEventsUntil([&] { return panel.isExposed() && card.isExposed(); }));
    panel.requestActivate();
    ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &panel; }));
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_EQ(pixelAt(before, QPoint(1000, 350)), QColor(Qt::magenta));
    ASSERT_NE(pixelAt(before, QPoint(390, 420)), QColor(Qt::blue));

    X11ScreenCapturer capturer;
    Capture first;
    Capture second;
    bool returned = false;
    capturer.capture([&](std::optional<QByteArray> png, std::exception_ptr error) {
        EXPECT_TRUE(returned) << "the completion must come after capture() returned";
        return recordInto(first)(std::move(png), error);
    });
    returned = true;
    capturer.capture(recordInto(second));
    ASSERT_TRUE(processEventsUntil([&] { return first.calls > 0 && second.calls > 0; }));
    // A later request's completion: a second completion of the earlier ones would have come first.
    Capture later;
    capturer.capture(recordInto(later));
    ASSERT_TRUE(processEventsUntil([&] { return later.calls > 0; }));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_FALSE(first.error);
    ASSERT_TRUE(first.png.has_value());
    EXPECT_EQ(second.png, first.png) << "requests that wait for the same grab share its picture";

    const QImage shot = QImage::fromData(*first.png, "PNG");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QGuiApplication::primaryScreen()->geometry().size());
    EXPECT_EQ(pixelAt(shot, QPoint(390, 420)), QColor(Qt::blue)) << "the other program shows where the panel was";
    EXPECT_EQ(pixelAt(shot, QPoint(1000, 350)), QColor(Qt::green)) << "the desktop shows where the card was";
    EXPECT_EQ(pixelAt(shot, QPoint(50, 50)), QColor(Qt::green));

    // Both windows are back where they were, and the panel has the focus it had.
    ASSERT_TRUE(processEventsUntil([&] { return panel.isExposed() && card.isExposed(); }));
    EXPECT_EQ(panel.geometry(), QRect(200, 200, 380, 440));
    EXPECT_EQ(card.geometry(), QRect(900, 300, 200, 100));
    EXPECT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &panel; }));
}

TEST(X11ScreenCapturerTest, ThePanelsScreenIsTheOneCaptured)
{
    {
        FloatingPanel panel(QRect(10, 10, 68, 38), false);
        EXPECT_EQ(X11ScreenCapturer::screenForPanel(), panel.screen());
    }

    // Without a panel the first screen is captured all the same.
    X11ScreenCapturer capturer(std::chrono::milliseconds(0));
    Capture capture;
    capturer.capture(recordInto(capture));
    ASSERT_TRUE(processEventsUntil([&] { return capture.calls > 0; }));
    ASSERT_TRUE(capture.png.has_value());
    EXPECT_FALSE(QImage::fromData(*capture.png, "PNG").isNull());
}

// An X server that holds no picture of the desktop (the root window of XWayland) gives a grab whose
// every pixel is black: no screenshot, and no error either. One pixel that is not black makes it a
// picture.
TEST(X11ScreenCapturerTest, AnAllBlackGrabIsNoPicture)
{
    constexpr uint32_t black = 0x000000;
    OtherProgramWindow::paintDesktop(black);
    X11ScreenCapturer capturer(std::chrono::milliseconds(0));
    Capture blank;
    capturer.capture(recordInto(blank));
    ASSERT_TRUE(processEventsUntil([&] { return blank.calls > 0; }));
    EXPECT_FALSE(blank.png.has_value());
    EXPECT_FALSE(blank.error);

    OtherProgramWindow dot(QRect(700, 500, 1, 1), 0x010101);
    Capture dotted;
    capturer.capture(recordInto(dotted));
    ASSERT_TRUE(processEventsUntil([&] { return dotted.calls > 0; }));
    ASSERT_TRUE(dotted.png.has_value());
    EXPECT_EQ(pixelAt(QImage::fromData(*dotted.png, "PNG"), QPoint(700, 500)), QColor(1, 1, 1));
    OtherProgramWindow::paintDesktop(green);
}
