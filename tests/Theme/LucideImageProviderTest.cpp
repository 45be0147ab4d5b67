#include "Theme/Icons.h"
#include "Theme/LucideImageProvider.h"

#include <QFont>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

QImage request(const QString &kind, const QString &name, const QColor &color, int size = 48, qreal stroke = 2)
{
    LucideImageProvider provider;
    QSize reported;
    const QString id = LucideImageProvider::source(kind, name, color, stroke).mid(QStringLiteral("image://lucide/").size());
    QImage image = provider.requestImage(id, &reported, QSize(size, size));
    EXPECT_EQ(reported, QSize(size, size));
    return image.convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 200;
    return count;
}

// The pixels an icon covers, its faintest edge left out.
QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 16)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(LucideImageProviderTest, ASymbolSpansItsSizeAsAGlyphDoesALucideIconKeepsItsMargin)
{
    // A symbol at a size stands for a glyph of a font at that size: its drawing reaches across the
    // image in its longer direction and is centred in the other. Lucide's own icons keep the margin
    // of their 24-unit box (a chevron's ink is half of the box: a 9-point chevron would be 4 wide).
    for (const char *symbol : {"chevron.down", "chevron.right", "mic", "gearshape", "stop.fill", "xmark"}) {
        const QRect ink = inkBounds(request("symbol", symbol, Qt::black, 48));
        const QPoint offCentre = ink.center() - QPoint(23, 23);
        EXPECT_GE(std::max(ink.width(), ink.height()), 46) << symbol << " spans " << ink.width() << "x" << ink.height();
        EXPECT_LE(std::abs(offCentre.x()) + std::abs(offCentre.y()), 2) << symbol << " is centred";
    }
    const QRect pencil = inkBounds(request("lucide", "pencil", Qt::black, 48));
    EXPECT_GE(pencil.left(), 2);
    EXPECT_LE(pencil.right(), 45);
}

TEST(LucideImageProviderTest, DrawsAnIconAtTheRequestedSizeInOneColour)
{
    const QColor tint(239, 68, 68);
    const QImage image = request("lucide", "pencil", tint, 64);
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_GT(opaquePixels(image), 50);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ASSERT_EQ(QColor(pixel).rgb(), tint.rgb()) << x << "," << y;
            }
        }
    }
}

TEST(LucideImageProviderTest, UnknownIdsAndSymbolsFallBackToTheQuestionMark)
{
    const QImage questionMark = request("symbol", "questionmark.circle", Qt::blue);
    const struct
    {
        const char *kind;
        const char *name;
    } unknown[] = {{"lucide", "no-such-icon"}, {"symbol", "no.such.symbol"}, {"lucide", "pencil.svg"}, {"lucide", "Pencil"},
                   {"lucide", ""}, {"other", "pencil"}};
    for (const auto &icon : unknown)
        EXPECT_EQ(request(icon.kind, icon.name, Qt::blue), questionMark) << icon.kind << " " << icon.name;
    EXPECT_NE(request("lucide", "pencil", Qt::blue), questionMark);
    EXPECT_NE(request("symbol", "gearshape", Qt::blue), questionMark);
}

TEST(LucideImageProviderTest, FilledSymbolsAreFilledWithTheirStrokesCutOut)
{
    // 48 pixels for the 24-unit box: a unit is 2 pixels.
    const QImage stop = request("symbol", "stop.fill", Qt::black);
    EXPECT_EQ(qAlpha(stop.pixel(24, 24)), 255) << "the square is filled";

    const QImage send = request("symbol", "arrow.up.circle.fill", Qt::black);
    EXPECT_EQ(qAlpha(send.pixel(24, 24)), 0) << "the arrow's shaft is cut out";
    EXPECT_EQ(qAlpha(send.pixel(12, 24)), 255) << "the circle around it is filled";
    EXPECT_EQ(qAlpha(send.pixel(1, 1)), 0) << "outside the circle";

    const QImage outlined = request("lucide", "circle-arrow-up", Qt::black);
    EXPECT_EQ(qAlpha(outlined.pixel(12, 24)), 0) << "the plain icon is not filled";
}

TEST(LucideImageProviderTest, HeavierWeightsDrawThickerStrokes)
{
    EXPECT_LT(Icons::strokeWidthForWeight(QFont::Normal), Icons::strokeWidthForWeight(QFont::Medium));
    EXPECT_LT(Icons::strokeWidthForWeight(QFont::Medium), Icons::strokeWidthForWeight(QFont::DemiBold));
    EXPECT_DOUBLE_EQ(Icons::strokeWidthForWeight(QFont::Normal), 2);
    const int regular = opaquePixels(request("symbol", "xmark", Qt::black, 48, 2));
    const int bold = opaquePixels(request("symbol", "xmark", Qt::black, 48, 2.75));
    EXPECT_GT(bold, regular);
}

} // namespace

