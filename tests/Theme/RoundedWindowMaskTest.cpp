#include "App/FloatingPanel.h"
#include "Platform/X11/XcbCompositingMonitor.h"
#include "Theme/DesktopCompositing.h"
#include "Theme/QmlModule.h"
#include "Theme/RoundedWindowMask.h"

#include "support/CompositingManager.h"
#include "support/EventLoop.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTransform>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

// The round corners of the panel and of a dropdown card on a desktop without a compositing manager,
// where what a window leaves clear shows black: the window system is asked for the shape of each
// window and for the pixels at its corners, as another program (and a person) sees them, on a
// display with no compositing manager until a test starts one. CTest runs this at a device pixel
// ratio of 1, of 2 and of 1.5.

namespace {

// The display as another client sees it, over a connection of its own.
class Server
{
public:
    Server() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~Server() { xcb_disconnect(m_connection); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    bool connected() const { return !xcb_connection_has_error(m_connection); }

    // The window's bounding shape in its own pixels, or nothing while it has none (it is then its
    // whole rectangle).
    std::optional<QRegion> shape(WId window) const
    {
        const auto id = xcb_window_t(window);
        std::unique_ptr<xcb_shape_query_extents_reply_t, decltype(&std::free)> extents(
            xcb_shape_query_extents_reply(m_connection, xcb_shape_query_extents(m_connection, id), nullptr), &std::free);
        if (!extents || !extents->bounding_shaped)
            return std::nullopt;
        std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
            xcb_shape_get_rectangles_reply(
                m_connection, xcb_shape_get_rectangles(m_connection, id, XCB_SHAPE_SK_BOUNDING), nullptr),
            &std::free);
        if (!reply)
            return std::nullopt;
        QRegion region;
        const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int index = 0; index < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++index)
            region += QRect(rectangles[index].x, rectangles[index].y, rectangles[index].width, rectangles[index].height);
        return region;
    }

    // Fills the desktop behind every window with one colour.
    void paintDesktop(QRgb colour)
    {
        const uint32_t pixel = colour & 0xFFFFFF;
        xcb_change_window_attributes(m_connection, root(), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(m_connection, 0, root(), 0, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // The colour shown on the screen at a point, in the server's pixels.
    QRgb screenPixel(QPoint point) const
    {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), int16_t(point.x()),
                                              int16_t(point.y()), 1, 1, ~0u),
                                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < 4)
            return 0;
        const uint8_t *bytes = xcb_get_image_data(image.get());
        // A 24-bit screen keeps blue, green and red in the low three bytes of each 32-bit pixel.
        return qRgb(bytes[2], bytes[1], bytes[0]);
    }

private:
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    xcb_connection_t *m_connection;
};

// Why a shape is not the window's rounded rectangle of size and radius (in the window's own
// coordinates), or nothing when it is. The server counts ratio device pixels for each of them. A
// one-bit shape cannot follow a curve exactly: pixels closer than a unit to the curve may fall
// either way (a pixel; at a ratio that is not a whole number, where a pixel is cut as soon as its
// outer corner lies outside, a pixel's diagonal), and the cut-away area may differ from a true
// circle's by a quarter of the curve's length.
std::optional<QString> roundedRectangleMismatch(const QRegion &shape, QSize size, qreal radius, qreal ratio)
{
    const bool wholeRatio = ratio == std::round(ratio);
    const QRect whole(QPoint(0, 0), size * ratio);
    if (shape.boundingRect() != whole)
        return QStringLiteral("the shape spans %1,%2 %3x%4, not the window's %5x%6")
            .arg(shape.boundingRect().x())
            .arg(shape.boundingRect().y())
            .arg(shape.boundingRect().width())
            .arg(shape.boundingRect().height())
            .arg(whole.width())
            .arg(whole.height());
    const qreal deviceRadius = radius * ratio;
    const int corner = int(std::ceil(deviceRadius)) + 1;
    // Outside the four corner squares nothing is cut.
    for (const QRect &band : {whole.adjusted(corner, 0, -corner, 0), whole.adjusted(0, corner, 0, -corner)})
        if ((shape & band) != QRegion(band))
            return QStringLiteral("the shape misses pixels away from the corners");
    // In them, pixels well inside the rounded rectangle are in the shape, those well outside not.
    const qreal unit = wholeRatio ? ratio : ratio * std::numbers::sqrt2;
    for (int y = 0; y < corner; ++y) {
        for (int x = 0; x < corner; ++x) {
            const qreal fromCentre = std::hypot(deviceRadius - (x + 0.5), deviceRadius - (y + 0.5));
            const bool inside = x + 0.5 >= deviceRadius || y + 0.5 >= deviceRadius || fromCentre <= deviceRadius - unit;
            const bool outside = x + 0.5 < deviceRadius && y + 0.5 < deviceRadius && fromCentre >= deviceRadius + unit;
            const QPoint mirrored[] = {{x, y}, {whole.width() - 1 - x, y}, {x, whole.height() - 1 - y},
                                       {whole.width() - 1 - x, whole.height() - 1 - y}};
            for (const QPoint &pixel : mirrored) {
                if (inside && !shape.contains(pixel))
                    return QStringLiteral("pixel %1,%2 inside the round corner is cut").arg(pixel.x()).arg(pixel.y());
                if (outside && shape.contains(pixel))
                    return QStringLiteral("pixel %1,%2 outside the round corner is kept").arg(pixel.x()).arg(pixel.y());
            }
        }
    }
    qint64 kept = 0;
    for (const QRect &rectangle : shape)
        kept += qint64(rectangle.width()) * rectangle.height();
    const qreal cut = (qreal(whole.width()) * whole.height() - kept) / (ratio * ratio);
    // A pixel is kept only when every device pixel it may become lies inside, which above a ratio of
    // 1 cuts more along each curve: as much as moving the curve inwards, across and down, by the
    // distance between the pixel's centre and the point tested, (1 - 1 / ratio) / 2 of a pixel at
    // a whole ratio and half a pixel (the outer corner) at another. That is about 8 radius pixels
    // times that distance for the four corners.
    const qreal moved = wholeRatio ? (1 - 1 / ratio) / 2 : 0.5;
    const qreal circleCut = (4 - std::numbers::pi) * radius * radius + 8 * moved * radius;
    if (std::abs(cut - circleCut) > std::numbers::pi * radius / 2)
        return QStringLiteral("the corners cut away %1 pixels, not about %2 as for a radius of %3")
            .arg(cut)
            .arg(circleCut)
            .arg(radius);
    return std::nullopt;
}

bool exposed(const QWindow &window)
{
    return processEventsUntil([&] { return window.isExposed(); });
}

// The desktop's colour, which no window of these tests draws.
constexpr QRgb desktopColour = qRgb(0x3B, 0x6E, 0x8F);

class RoundedWindowMaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(server.connected());
        // The windows follow the display's real compositing manager, as in the program.
        DesktopCompositing::makeShared(std::make_unique<XcbCompositingMonitor>());
        // The display has no compositing manager but while a test runs one.
        ASSERT_TRUE(processEventsUntil([] { return !DesktopCompositing::shared()->isActive(); }));
        server.paintDesktop(desktopColour);
    }

    // Waits until the window's shape is its rounded rectangle of size and radius; a failure
    // message saying how it differs when it does not become so.
    ::testing::AssertionResult becomesRounded(const QWindow &window, QSize size, qreal radius)
    {
        QString mismatch;
        const bool rounded = processEventsUntil([&] {
            const std::optional<QRegion> shape = server.shape(window.winId());
            const std::optional<QString> why = shape
                ? roundedRectangleMismatch(*shape, size, radius, window.devicePixelRatio())
                : std::optional<QString>(QStringLiteral("the window has no shape"));
            mismatch = why.value_or(QString());
            return !why;
        });
        if (rounded)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << size.width() << "x" << size.height() << " radius " << radius << ": "
                                             << mismatch.toStdString();
    }

    // A panel shown at frame with radius, as the panel controller shows it.
    std::unique_ptr<FloatingPanel> showPanel(QRect frame, qreal radius, bool dark = true)
    {
        auto panel = std::make_unique<FloatingPanel>(frame, dark);
        panel->setCornerRadius(radius);
        panel->show();
        return exposed(*panel) ? std::move(panel) : nullptr;
    }

    bool becomesUnshaped(const QWindow &window)
    {
        return processEventsUntil([&] { return !server.shape(window.winId()); });
    }

    // The screen's pixel at a point of the window (in its own coordinates).
    QRgb pixelOf(const QWindow &window, QPointF point) const
    {
        return server.screenPixel(((window.position() + point) * window.devicePixelRatio()).toPoint());
    }

    Server server;
};

std::string colourName(QRgb colour)
{
    return QColor(colour).name().toStdString();
}

} // namespace

TEST_F(RoundedWindowMaskTest, WithoutACompositingManagerTheDesktopShowsAtThePanelsCornersNotBlack)
{
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const std::unique_ptr<FloatingPanel> panel = showPanel(QRect(40, 40, 68, 38), 10, dark);
        ASSERT_TRUE(panel);
        // Once the panel shows at the middle of its top edge, it shows at its corners too, or not.
        const qreal last = 1 / panel->devicePixelRatio();
        ASSERT_TRUE(processEventsUntil([&] { return pixelOf(*panel, {34, 0}) != desktopColour; }));
        for (const QPointF corner : {QPointF(0, 0), QPointF(68 - last, 0), QPointF(0, 38 - last), QPointF(68 - last, 38 - last)})
            EXPECT_EQ(colourName(pixelOf(*panel, corner)), colourName(desktopColour)) << corner.x() << "," << corner.y();
        EXPECT_TRUE(becomesRounded(*panel, {68, 38}, 10));
    }
}

// The window system gets the mask in device pixels: where one it keeps lies outside the curve the
// panel draws, it shows black (at a device pixel ratio of 2 or 1.5 as much as at 1).
TEST_F(RoundedWindowMaskTest, NoDevicePixelTheCutKeepsAtTheLightPanelsCornersIsBlack)
{
    const QSize size(68, 38);
    const std::unique_ptr<FloatingPanel> panel = showPanel(QRect(QPoint(40, 40), size), 10, false);
    ASSERT_TRUE(panel);
    // Its shape is checked by the tests above; here, what it shows.
    ASSERT_TRUE(processEventsUntil([&] { return server.shape(panel->winId()).has_value(); }));
    const qreal ratio = panel->devicePixelRatio();
    const QPoint origin = (QPointF(panel->position()) * ratio).toPoint();
    const QPoint middle = origin + QPoint(int(size.width() * ratio / 2), int(size.height() * ratio / 2));
    ASSERT_TRUE(processEventsUntil([&] { return server.screenPixel(middle) != desktopColour; }));
    const int fill = qGray(server.screenPixel(middle));

    const std::optional<QRegion> shape = server.shape(panel->winId());
    ASSERT_TRUE(shape);
    const QSize device = size * ratio;
    const int corner = int(std::ceil(10 * ratio)) + 1;
    for (int y = 0; y < corner; ++y) {
        for (int x = 0; x < corner; ++x) {
            for (const QPoint pixel : {QPoint(x, y), QPoint(device.width() - 1 - x, y),
                                       QPoint(x, device.height() - 1 - y),
                                       QPoint(device.width() - 1 - x, device.height() - 1 - y)}) {
                if (!shape->contains(pixel))
                    continue;
                const QRgb shown = server.screenPixel(origin + pixel);
                EXPECT_GT(qGray(shown), fill / 4)
                    << "pixel " << pixel.x() << "," << pixel.y() << " shows " << colourName(shown);
            }
        }
    }
}

TEST_F(RoundedWindowMaskTest, TheCutFollowsEverySizeAndRadiusThePanelTakes)
{
    const std::unique_ptr<FloatingPanel> panel = showPanel(QRect(20, 20, 68, 38), 10);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(becomesRounded(*panel, {68, 38}, 10));

    // As the panel controller sets them: the radius first, then the frame.
    const struct
    {
        const char *page;
        QSize size;
        qreal radius;
    } steps[] = {
        {"idle pill, expanded", {195, 38}, 10},
        {"recording pill", {216, 38}, 10},
        {"note input", {280, 76}, 14},
        {"note input, grown", {280, 118}, 14},
        {"recording pill again", {216, 38}, 10},
        {"expanded transcript", {380, 440}, 14},
        {"settings", {380, 565}, 14},
        {"the radius alone", {380, 565}, 10},
        {"rename sheet", {380, 290}, 14},
        {"vertical recording pill", {38, 159}, 10},
        {"idle pill", {68, 38}, 10},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.page);
        panel->setCornerRadius(step.radius);
        panel->setGeometry(QRect(panel->position(), step.size));
        EXPECT_TRUE(becomesRounded(*panel, step.size, step.radius));
    }
}

TEST_F(RoundedWindowMaskTest, TheCutGoesWhileACompositingManagerRunsAndComesBackWhenItStops)
{
    const std::unique_ptr<FloatingPanel> panel = showPanel(QRect(20, 20, 216, 38), 10);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(becomesRounded(*panel, {216, 38}, 10));

    CompositingManager compositor;
    ASSERT_TRUE(compositor.start());
    EXPECT_TRUE(becomesUnshaped(*panel)) << "the corners are clear as drawn";
    // Changes while it runs cut nothing.
    panel->setCornerRadius(14);
    panel->setGeometry(QRect(panel->position(), QSize(380, 440)));
    ASSERT_TRUE(processEventsUntil([&] { return panel->size() == QSize(380, 440); }));
    ASSERT_TRUE(processPostedEvents());
    EXPECT_FALSE(server.shape(panel->winId()).has_value());

    compositor.stop();
    EXPECT_TRUE(becomesRounded(*panel, {380, 440}, 14)) << "cut to the size and radius it has now";
}

TEST_F(RoundedWindowMaskTest, ADropdownCardIsCutToItsRoundShapeWithoutACompositingManagerOnly)
{
    QQmlEngine engine;
    addPallwynImportPath(engine);
    QQmlComponent component(&engine);
    // A trigger near the bottom of its window: the card hangs below it, over the desktop.
    component.setData(R"(
        import QtQuick
        import Pallwyn
        Window {
            x: 40; y: 20; width: 300; height: 120
            color: "#202020"
            Item {
                x: 260; y: 80; width: 28; height: 28
                DropdownAnchor {
                    objectName: "anchor"
                    anchors.fill: parent
                    content: Component {
                        DropdownCardContent {
                            DropdownActionRow { icon: "folder"; title: "Open in Finder" }
                            DropdownDivider {}
                            DropdownActionRow { icon: "terminal"; title: "Open in Claude Code" }
                        }
                    }
                }
            }
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *host = qobject_cast<QWindow *>(root.get());
    host->show();
    ASSERT_TRUE(exposed(*host));
    QObject *anchor = root->findChild<QObject *>(QStringLiteral("anchor"));
    ASSERT_NE(anchor, nullptr);
    anchor->setProperty("isOpen", true);
    auto *card = anchor->property("cardWindow").value<QWindow *>();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(exposed(*card));
    const QSize cardSize = card->size();
    ASSERT_EQ(cardSize.width(), 190) << "the window is the card alone";

    EXPECT_TRUE(becomesRounded(*card, cardSize, 10));
    const qreal last = 1 / card->devicePixelRatio();
    const QPointF bottomLeft(0, cardSize.height() - last);
    ASSERT_TRUE(processEventsUntil([&] { return pixelOf(*card, {0, cardSize.height() / 2.0}) != desktopColour; }));
    EXPECT_EQ(colourName(pixelOf(*card, bottomLeft)), colourName(desktopColour));

    // With a compositing manager the window makes room for the card's shadow, uncut; without one
    // again it is the card alone, cut.
    CompositingManager compositor;
    ASSERT_TRUE(compositor.start());
    EXPECT_TRUE(processEventsUntil([&] { return card->width() > cardSize.width(); }));
    EXPECT_TRUE(becomesUnshaped(*card));
    compositor.stop();
    EXPECT_TRUE(processEventsUntil([&] { return card->size() == cardSize; }));
    EXPECT_TRUE(becomesRounded(*card, cardSize, 10));
}

TEST(RoundedRegionTest, EdgeSizesAndRadii)
{
    const struct
    {
        const char *name;
        QSize size;
        qreal radius;
        QRegion expected;
    } cases[] = {
        {"no radius: the whole rectangle", {20, 10}, 0, QRegion(0, 0, 20, 10)},
        {"an empty window", {0, 38}, 10, QRegion()},
        // The radius is at most half the shorter side: a 4 x 4 square with radius 9 is a circle of
        // radius 2, its corner pixels cut.
        {"a radius past half the side",
         {4, 4},
         9,
         QRegion(1, 0, 2, 1) + QRegion(0, 1, 4, 2) + QRegion(1, 3, 2, 1)},
    };
    for (const auto &test : cases)
        EXPECT_EQ(RoundedWindowMask::roundedRegion(test.size, test.radius), test.expected) << test.name;
}

namespace {

// Whether a point lies inside the rounded rectangle of size whose corners are rounded by radius,
// and at least margin from its curves.
bool insideRoundedRectangle(QPointF point, QSizeF size, qreal radius, qreal margin = 0)
{
    const qreal dx = std::max<qreal>({radius - point.x(), point.x() - (size.width() - radius), 0});
    const qreal dy = std::max<qreal>({radius - point.y(), point.y() - (size.height() - radius), 0});
    return dx * dx + dy * dy <= (radius - margin) * (radius - margin);
}

// Why the region is not the pixels of the window all of whose device pixels have their centre
// inside the rounded rectangle, as the window draws it in device pixels; nothing when it is.
std::optional<QString> devicePixelMismatch(const QRegion &region, QSize size, qreal radius, int ratio)
{
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            bool drawn = true;
            for (int dy = 0; dy < ratio; ++dy)
                for (int dx = 0; dx < ratio; ++dx)
                    drawn = drawn && insideRoundedRectangle({x * ratio + dx + 0.5, y * ratio + dy + 0.5},
                                                            QSizeF(size) * ratio, radius * ratio);
            if (drawn != region.contains(QPoint(x, y)))
                return QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(drawn ? "cut" : "kept");
        }
    }
    return std::nullopt;
}

struct Shape
{
    QSize size;
    qreal radius;
    // The radius the rounded rectangle has: at most half its shorter side.
    qreal drawnRadius() const { return std::min<qreal>({radius, size.width() / 2.0, size.height() / 2.0}); }
};
const Shape shapes[] = {{{68, 38}, 10}, {{380, 440}, 14}, {{190, 97}, 10}, {{38, 159}, 10}, {{30, 21}, 9.5},
                        {{20, 20}, 30}};

std::string nameOf(const Shape &shape, qreal ratio)
{
    return QStringLiteral("%1x%2 radius %3 at ratio %4")
        .arg(shape.size.width())
        .arg(shape.size.height())
        .arg(shape.radius)
        .arg(ratio)
        .toStdString();
}

} // namespace

// Qt sends a mask to the window system in device pixels, at a whole ratio each pixel of it as a
// square of them: a kept device pixel outside the drawn curve would show black.
TEST(RoundedRegionTest, KeepsOnlyPixelsWhoseEveryDevicePixelIsDrawn)
{
    for (const int ratio : {1, 2, 3}) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(nameOf(shape, ratio));
            const qreal radius = shape.drawnRadius();
            const QRegion region = RoundedWindowMask::roundedRegion(shape.size, shape.radius, ratio);
            const std::optional<QString> mismatch = devicePixelMismatch(region, shape.size, radius, ratio);
            EXPECT_FALSE(mismatch) << mismatch.value_or(QString()).toStdString();
        }
    }
}

// At a ratio that is not a whole number Qt scales the mask's rectangles and rounds each edge to the
// nearest device pixel (as QTransform maps a region; the display tests see what the window system
// gets): none of the device pixels kept may lie outside the drawn curve, and pixels well inside
// stay.
TEST(RoundedRegionTest, AtAFractionalRatioNoDevicePixelKeptLiesOutsideTheCurve)
{
    for (const qreal ratio : {1.25, 1.5, 1.75, 2.5}) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(nameOf(shape, ratio));
            const qreal radius = shape.drawnRadius();
            const QRegion region = RoundedWindowMask::roundedRegion(shape.size, shape.radius, ratio);
            const QRegion device = QTransform::fromScale(ratio, ratio).map(region);
            for (const QRect &rectangle : device)
                for (int y = rectangle.top(); y <= rectangle.bottom(); ++y)
                    for (int x = rectangle.left(); x <= rectangle.right(); ++x)
                        ASSERT_TRUE(insideRoundedRectangle({x + 0.5, y + 0.5}, QSizeF(shape.size) * ratio, radius * ratio))
                            << "device pixel " << x << "," << y << " is kept";
            for (int y = 0; y < shape.size.height(); ++y)
                for (int x = 0; x < shape.size.width(); ++x)
                    if (insideRoundedRectangle({x + 0.5, y + 0.5}, QSizeF(shape.size), radius, 1))
                        ASSERT_TRUE(region.contains(QPoint(x, y))) << "pixel " << x << "," << y << " well inside is cut";
        }
    }
}
