#include "App/PanelGeometry.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <optional>

using namespace PanelGeometry;

// Frames in failure messages as x, y, width x height.
void PrintTo(const QRectF &rect, std::ostream *out)
{
    *out << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
}

namespace {

// A 1440 x 900 screen whose top 25 points belong to a menu bar, and a 1920 x 1080 screen to its
// right with a 40-point dock along its bottom edge; lower-left origin.
const ScreenFrames laptop{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)};
const ScreenFrames external{QRectF(1440, 0, 1920, 1080), QRectF(1440, 40, 1920, 1040)};

QVariantMap position(QVariant x, QVariant y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

} // namespace

TEST(PanelGeometryTest, SizesOfEverySizeClassInBothLayouts)
{
    struct Case
    {
        PillSize size;
        QSizeF horizontal;
        QSizeF vertical;
        bool isPill;
    };
    const Case cases[] = {
        {PillSize::collapsedIdle, {68, 38}, {38, 68}, true},
        {PillSize::expandedIdle, {195, 38}, {38, 195}, true},
        {PillSize::recordingMini, {216, 38}, {38, 159}, true},
        {PillSize::expanded, {380, 440}, {500, 360}, false},
        {PillSize::settings, {380, 565}, {380, 565}, false},
        {PillSize::exportView, {380, 500}, {380, 500}, false},
        {PillSize::renameSession, {380, 290}, {380, 290}, false},
        {PillSize::onboarding, {380, 480}, {380, 480}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.size));
        const auto table = c.isPill ? &pillSize : &fixedSize;
        const auto other = c.isPill ? &fixedSize : &pillSize;
        EXPECT_EQ(table(c.size, LayoutMode::horizontal), c.horizontal);
        EXPECT_EQ(table(c.size, LayoutMode::vertical), c.vertical);
        EXPECT_FALSE(other(c.size, LayoutMode::horizontal).has_value());
        EXPECT_EQ(cornerRadius(c.size), c.isPill ? 10 : 14);
    }
}

TEST(PanelGeometryTest, SizeLimitsOfResizablePagesInEachLayout)
{
    struct Case
    {
        const char *page;
        std::optional<qreal> fixedWidth;
        LayoutMode layout;
        QSizeF minimum;
        QSizeF maximum;
    };
    const Case cases[] = {
        // Settings and export: their width, any height from 300 to 900, in both layouts.
        {"fixed width, horizontal", 380, LayoutMode::horizontal, {380, 300}, {380, 900}},
        {"fixed width, vertical", 380, LayoutMode::vertical, {380, 300}, {380, 900}},
        // The expanded page: its toolbar along the top, or down the side.
        {"expanded, horizontal", std::nullopt, LayoutMode::horizontal, {320, 300}, {600, 900}},
        {"expanded, vertical", std::nullopt, LayoutMode::vertical, {360, 300}, {700, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const SizeLimits limits = sizeLimits(true, c.fixedWidth, c.layout);
        EXPECT_TRUE(limits.resizable);
        EXPECT_EQ(limits.minimum, c.minimum);
        EXPECT_EQ(limits.maximum, c.maximum);

        const SizeLimits none = sizeLimits(false, c.fixedWidth, c.layout);
        EXPECT_FALSE(none.resizable);
        EXPECT_EQ(none.minimum, QSizeF(0, 0));
        EXPECT_GT(none.maximum.width(), 1e30);
        EXPECT_GT(none.maximum.height(), 1e30);
    }
}

TEST(PanelGeometryTest, ResizeKeepsTheTopEdgeAndSkipsChangesBelowOnePoint)
{
    // The collapsed pill 60 points below the top of the laptop screen grows into the expanded page.
    const QRectF pill(686, 777, 68, 38);
    const QRectF expanded = frameBelow(QPointF(pill.x(), pill.y() + pill.height()), QSizeF(380, 440));
    EXPECT_EQ(expanded, QRectF(686, 375, 380, 440));
    EXPECT_EQ(expanded.y() + expanded.height(), pill.y() + pill.height());

    EXPECT_TRUE(isSameSize(QSizeF(68, 38), QSizeF(68.9, 37.1)));
    EXPECT_FALSE(isSameSize(QSizeF(68, 38), QSizeF(69, 38)));
    EXPECT_FALSE(isSameSize(QSizeF(68, 38), QSizeF(68, 36.9)));
}

TEST(PanelGeometryTest, AFrameCrossingAnEdgeIsMovedInJustEnoughOnTheScreenThatHoldsMostOfIt)
{
    const QList<ScreenFrames> both{laptop, external};
    struct Case
    {
        const char *name;
        QRectF frame;
        QRectF expected;
    };
    const Case cases[] = {
        {"on the screen", QRectF(100, 300, 380, 565), QRectF(100, 300, 380, 565)},
        {"across the right edge", QRectF(3300, 250, 380, 565), QRectF(2980, 250, 380, 565)},
        {"across the bottom edge", QRectF(200, -400, 380, 565), QRectF(200, 0, 380, 565)},
        {"across the lower right corner, above the dock", QRectF(3300, -65, 380, 565), QRectF(2980, 40, 380, 565)},
        {"the pill across the right edge", QRectF(3300, 500, 195, 38), QRectF(3165, 500, 195, 38)},
        {"its top-left corner on the top edge, in the menu bar", QRectF(1400, 862, 68, 38), QRectF(1372, 837, 68, 38)},
        {"in the menu bar", QRectF(10, 850, 68, 38), QRectF(10, 837, 68, 38)},
        {"across the left edge", QRectF(-20, 300, 68, 38), QRectF(0, 300, 68, 38)},
        {"higher than the screen: its top at the top of the visible frame", QRectF(100, -500, 380, 1000),
         QRectF(100, -125, 380, 1000)},
        {"on no screen: onto the nearest", QRectF(5000, 100, 68, 38), QRectF(3292, 100, 68, 38)},
        // A pill put partly past the top or the left edge, its corner on no screen, and a wider form
        // or a page at its place.
        {"settings from a pill past the top edge", QRectF(640, 920 - 565, 380, 565), QRectF(640, 310, 380, 565)},
        {"the expanded page from a pill past the left edge", QRectF(-30, 100, 380, 440), QRectF(0, 100, 380, 440)},
        {"the expanded page from a pill past the upper left corner", QRectF(-30, 920 - 440, 380, 440),
         QRectF(0, 435, 380, 440)},
        {"the expanded idle pill from a pill past the top edge, across the right edge", QRectF(1300, 882, 195, 38),
         QRectF(1245, 837, 195, 38)},
        {"the recording pill from a pill 1 point past the upper right corner", QRectF(3293, 1043, 216, 38),
         QRectF(3144, 1042, 216, 38)},
        {"the vertical expanded idle pill from a pill 1 point past the lower left corner of the laptop",
         QRectF(-1, 67 - 195, 38, 195), QRectF(0, 0, 38, 195)},
        // Across the edge between two screens: onto the one that holds most of it, so that it moves
        // the least.
        {"across the laptop's right edge, most of it on the laptop", QRectF(1200, 250, 380, 565),
         QRectF(1060, 250, 380, 565)},
        {"across the laptop's lower right corner, most of it on the external screen", QRectF(1300, -400, 380, 565),
         QRectF(1440, 40, 380, 565)},
        {"the pill across the laptop's right edge, most of it on the external screen", QRectF(1400, 500, 195, 38),
         QRectF(1440, 500, 195, 38)},
        {"settings past the top edge of the external screen", QRectF(1450, 1100 - 565, 380, 565),
         QRectF(1450, 515, 380, 565)},
        {"settings past the laptop's top edge, most of it on the external screen", QRectF(1350, 920 - 565, 380, 565),
         QRectF(1440, 355, 380, 565)},
        {"settings past the laptop's top edge, most of it on the laptop", QRectF(1200, 920 - 565, 380, 565),
         QRectF(1060, 310, 380, 565)},
        // The vertical recording pill (38 x 159) put 100 points past the top edge: the note input at
        // its place lies on no screen at all.
        {"the note input from a tall pill far past the top edge", QRectF(640, 1000 - 76, 280, 76),
         QRectF(640, 799, 280, 76)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptOnScreen(c.frame, both), c.expected);
    }
    EXPECT_EQ(keptOnScreen(QRectF(1300, 250, 380, 565), {}), QRectF(1300, 250, 380, 565)) << "no screens";
}

// Each form of the pill in both layouts, the note input and each page, 1 point past each edge and
// each corner of a screen with nothing along its edges: moved in by that point, and only from the
// edges it crosses.
TEST(PanelGeometryTest, EachFormAndPageOnePointPastAnEdgeOrCornerIsMovedInByThatPoint)
{
    const ScreenFrames screen{QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800)};
    const QSizeF sizes[] = {{68, 38},   {195, 38},  {216, 38},  {38, 68},   {38, 195},  {38, 159}, {280, 76},
                            {380, 440}, {500, 360}, {380, 565}, {380, 500}, {380, 290}, {380, 480}};
    // Past the left (-1), the right (1) or neither (0); past the bottom (-1), the top (1) or neither.
    const int sides[] = {-1, 0, 1};
    for (const QSizeF &size : sizes) {
        for (int across : sides) {
            for (int up : sides) {
                if (!across && !up)
                    continue;
                SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << ", past " << across
                                                << " across and " << up << " up");
                const qreal x = across < 0 ? -1 : across > 0 ? 1280 - size.width() + 1 : 400;
                const qreal y = up < 0 ? -1 : up > 0 ? 800 - size.height() + 1 : 100;
                const QRectF past(QPointF(x, y), size);
                EXPECT_EQ(keptOnScreen(past, {screen}), past.translated(-across, -up));
            }
        }
    }
}

TEST(PanelGeometryTest, PillFollowsTheMeasuredNoteWithinItsMinimum)
{
    struct Case
    {
        QSizeF fitting;
        bool inInputMode;
        LayoutMode layout;
        QSizeF expected;
    };
    const Case cases[] = {
        {{250, 120}, true, LayoutMode::horizontal, {250, 120}},
        {{20, 10}, true, LayoutMode::horizontal, {60, 38}},
        {{20, 10}, true, LayoutMode::vertical, {60, 38}},
        // Input ended before the measurement: the vertical pill is 38 wide again.
        {{216, 38}, false, LayoutMode::horizontal, {216, 38}},
        {{216, 159}, false, LayoutMode::vertical, {38, 159}},
        {{216, 20}, false, LayoutMode::vertical, {38, 60}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedPillSize(c.fitting, c.inInputMode, c.layout), c.expected);
}

TEST(PanelGeometryTest, SavedPositionCountsOnlyOnAnAttachedScreen)
{
    const QList<ScreenFrames> both{laptop, external};
    struct Case
    {
        const char *name;
        QVariant stored;
        QList<ScreenFrames> screens;
        std::optional<QPointF> expected;
    };
    const Case cases[] = {
        {"on the laptop", position(686.0, 777.0), both, QPointF(686, 777)},
        {"on the external screen", position(2000, 500), both, QPointF(2000, 500)},
        {"external screen detached", position(2000, 500), {laptop}, std::nullopt},
        {"lower-left corner of the visible frame", position(0, 0), {laptop}, QPointF(0, 0)},
        {"in the menu bar", position(10, 880), {laptop}, std::nullopt},
        {"right edge", position(1440, 10), {laptop}, std::nullopt},
        {"in the dock", position(1500, 20), both, std::nullopt},
        {"no screens", position(10, 10), {}, std::nullopt},
        {"nothing stored", QVariant(), {laptop}, std::nullopt},
        {"y missing", QVariantMap{{QStringLiteral("x"), 10}}, {laptop}, std::nullopt},
        {"text in place of numbers", position(QStringLiteral("10"), QStringLiteral("10")), {laptop}, std::nullopt},
        {"not a map", QVariantList{10, 10}, {laptop}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(savedPosition(c.stored, c.screens), c.expected);
    }
    EXPECT_EQ(savedPosition(storedPosition(QPointF(12.5, 40)), {laptop}), QPointF(12.5, 40));
}

TEST(PanelGeometryTest, DefaultPositionIsBelowTheTopOfTheScreenUnderThePointer)
{
    const QList<ScreenFrames> both{laptop, external};
    const QSizeF pill(68, 38);
    // Centred on the visible frame, 60 points below its top.
    EXPECT_EQ(defaultPosition(pill, both, QPointF(100, 100), 0), QPointF(686, 777));
    EXPECT_EQ(defaultPosition(pill, both, QPointF(3000, 1000), 0), QPointF(2366, 982));
    // A pointer outside every screen, or unknown: the main screen.
    EXPECT_EQ(defaultPosition(pill, both, QPointF(-50, -50), 1), QPointF(2366, 982));
    EXPECT_EQ(defaultPosition(pill, both, std::nullopt, 0), QPointF(686, 777));
    EXPECT_EQ(defaultPosition(pill, {}, QPointF(100, 100), std::nullopt), QPointF(100, 100));
}

TEST(PanelGeometryTest, OnboardingIsCentredOnTheMainScreen)
{
    const QSizeF onboarding(380, 480);
    EXPECT_EQ(centeredPosition(onboarding, {laptop, external}, 0), QPointF(530, 197.5));
    EXPECT_EQ(centeredPosition(onboarding, {laptop, external}, 1), QPointF(2210, 320));
    // No main screen: the first one.
    EXPECT_EQ(centeredPosition(onboarding, {external, laptop}, std::nullopt), QPointF(2210, 320));
    EXPECT_EQ(centeredPosition(onboarding, {}, std::nullopt), QPointF(100, 100));
}

TEST(PanelGeometryTest, FlipsBetweenQtAndLowerLeftCoordinates)
{
    const QRectF primary(0, 0, 1280, 800);
    // A panel in the top-left corner of an 800-point-high primary screen: its lower-left origin
    // is 800 - 38 points above the screen's bottom edge.
    EXPECT_EQ(fromScreen(QRectF(0, 0, 68, 38), primary), QRectF(0, 762, 68, 38));
    EXPECT_EQ(toScreen(QRectF(0, 762, 68, 38), primary), QRectF(0, 0, 68, 38));

    // A screen above the primary one (negative y in Qt) lies above it here too; a primary screen
    // that does not start at Qt's origin is this system's origin all the same.
    const QRectF shifted(1920, 300, 1280, 800);
    EXPECT_EQ(fromScreen(QRectF(1920, 300 - 1080, 1920, 1080), shifted), QRectF(0, 800, 1920, 1080));
    EXPECT_EQ(fromScreen(QRectF(1920, 1062, 68, 38), shifted), QRectF(0, 0, 68, 38));
    for (const QRectF &rect : {QRectF(5, 7, 68, 38), QRectF(-300, 900, 380, 440)})
        EXPECT_EQ(toScreen(fromScreen(rect, shifted), shifted), rect);

    // The pointer on the top row of the primary screen lies inside that screen.
    const QPointF top = pointFromScreen(QPointF(640, 0), primary);
    EXPECT_TRUE(frameContains(QRectF(0, 0, 1280, 800), top));
    EXPECT_TRUE(frameContains(QRectF(0, 0, 1280, 800), pointFromScreen(QPointF(640, 799), primary)));
}
