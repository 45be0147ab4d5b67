/*
 * Checks a floating panel window as a plain Qt object: its window flags and transparent surface,
 * how its three layers follow its size and corner radius, how one theme call sets material, tint
 * and border together, and how resize limits are set and lifted. Each test builds its own panel
 * and reads state back through the panel's getters and through the layers, cast to
 * PanelBackground.
 */
#include "App/FloatingPanel.h"

#include "App/PanelBackground.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// The panel's look and limits, read from the window and its layers (offscreen platform).

TEST(FloatingPanelTest, ANewPanelIsAFramelessFloatingToolWindowThatDoesNotTakeTheFocusWhenShown)
{
    // The rectangle given to the constructor comes back unchanged as the window geometry.
    FloatingPanel panel(QRect(100, 120, 68, 38), true);
    EXPECT_EQ(panel.geometry(), QRect(100, 120, 68, 38));
    EXPECT_TRUE(panel.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panel.flags().testFlag(Qt::WindowStaysOnTopHint));
    // Masking with Qt::WindowType_Mask keeps only the window type, so the hint bits tested above
    // do not spoil the comparison with Qt::Tool.
    EXPECT_EQ(panel.flags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(panel.flags().testFlag(Qt::WindowDoesNotAcceptFocus)) << "its note fields take typing";
    // The panel keeps focus off on showing through this dynamic property rather than through the
    // window flag, so its fields can still be focused later.
    EXPECT_TRUE(panel.property("_q_showWithoutActivating").toBool());
    // A transparent clear color together with an 8-bit alpha buffer gives the window a per-pixel
    // alpha channel.
    EXPECT_EQ(panel.color(), QColor(Qt::transparent));
    EXPECT_EQ(panel.format().alphaBufferSize(), 8);
    // The layers fill the panel and follow its size.
    panel.resize(380, 440);
    // Resizing after construction shows that the layers track later size changes, not only the
    // first size.
    for (QQuickItem *layer : {panel.visualEffectView(), panel.tintOverlay(), panel.contentView()})
        EXPECT_EQ(layer->size(), QSizeF(380, 440));
}

TEST(FloatingPanelTest, ThemeSwitchesMaterialTintAndBorderInOneCall)
{
    FloatingPanel panel(QRect(0, 0, 68, 38), true);
    // Both background layers are cast to PanelBackground, because fillColor and radius are only
    // reachable there.
    auto *effect = static_cast<PanelBackground *>(panel.visualEffectView());
    auto *tint = static_cast<PanelBackground *>(panel.tintOverlay());
    struct Look
    {
        bool isDark;
        FloatingPanel::Material material;
        QColor tint;
        QColor border;
    };
    // Dark, then light, then dark again: the third entry checks that switching back restores the
    // first look exactly.
    const Look looks[] = {
        {true, FloatingPanel::Material::hudWindow, QColor::fromRgbF(24 / 255.0, 24 / 255.0, 24 / 255.0, 0.77),
         QColor::fromRgbF(1, 1, 1, 0.1)},
        {false, FloatingPanel::Material::fullScreenUI, QColor::fromRgbF(1, 1, 1, 0.6), QColor::fromRgbF(0, 0, 0, 0.1)},
        {true, FloatingPanel::Material::hudWindow, QColor::fromRgbF(24 / 255.0, 24 / 255.0, 24 / 255.0, 0.77),
         QColor::fromRgbF(1, 1, 1, 0.1)},
    };
    int themeSignals = 0;
    QObject::connect(&panel, &FloatingPanel::themeChanged, [&] { ++themeSignals; });
    for (const Look &look : looks) {
        panel.updateTheme(look.isDark);
        EXPECT_EQ(panel.isDark(), look.isDark);
        EXPECT_EQ(panel.material(), look.material);
        EXPECT_EQ(tint->fillColor(), look.tint);
        EXPECT_EQ(panel.tintColor(), look.tint);
        EXPECT_EQ(panel.borderColor(), look.border);
        // Only the effect layer's being not transparent is checked; its exact color is not pinned
        // down.
        EXPECT_NE(effect->fillColor(), QColor(Qt::transparent));
    }
    // Three calls, each of which flips isDark, give exactly three signals.
    EXPECT_EQ(themeSignals, 3);
    // Exact tint channels: 24 of 255 at 77 % for dark, white at 60 % for light.
    EXPECT_EQ(looks[0].tint.rgba(), qRgba(24, 24, 24, qRound(0.77 * 255)));
    // 0.77 * 255 is 196.35, which rounds to 196, and 0.6 * 255 is 153, so the floating-point
    // colors must land on those 8-bit alphas.
    EXPECT_EQ(looks[1].tint.rgba(), qRgba(255, 255, 255, qRound(0.6 * 255)));
    EXPECT_EQ(FloatingPanel::borderWidth, 0.75);
}

TEST(FloatingPanelTest, ResizableLimitsAndTheirRemoval)
{
    FloatingPanel panel(QRect(0, 0, 380, 440), true);
    // A fixed width of 380 pins both width limits to it, while the horizontal layout supplies the
    // height range of 300 to 900.
    panel.setResizable(true, 380, LayoutMode::horizontal);
    EXPECT_TRUE(panel.isResizable());
    EXPECT_EQ(panel.minimumSize(), QSize(380, 300));
    EXPECT_EQ(panel.maximumSize(), QSize(380, 900));

    // Without a fixed width, the horizontal layout allows widths from 320 to 600, and the vertical
    // layout allows 360 to 700 wide and 300 to 500 high.
    panel.setResizable(true, std::nullopt, LayoutMode::horizontal);
    EXPECT_EQ(panel.minimumSize(), QSize(320, 300));
    EXPECT_EQ(panel.maximumSize(), QSize(600, 900));
    panel.setResizable(true, std::nullopt, LayoutMode::vertical);
    EXPECT_EQ(panel.minimumSize(), QSize(360, 300));
    EXPECT_EQ(panel.maximumSize(), QSize(700, 500));

    // Turning resizing off drops both limits back to Qt's defaults, 0 and 16777215, even though a
    // width is passed.
    panel.setResizable(false, 380, LayoutMode::vertical);
    EXPECT_FALSE(panel.isResizable());
    EXPECT_EQ(panel.minimumSize(), QSize(0, 0));
    EXPECT_EQ(panel.maximumSize(), QSize((1 << 24) - 1, (1 << 24) - 1));
}

TEST(FloatingPanelTest, CornerRadiusReachesEveryLayerAtOnce)
{
    FloatingPanel panel(QRect(0, 0, 68, 38), true);
    // Setting the radius twice checks that a later value replaces the earlier one on the layers.
    panel.setCornerRadius(10);
    EXPECT_EQ(panel.cornerRadius(), 10);
    EXPECT_EQ(static_cast<PanelBackground *>(panel.visualEffectView())->radius(), 10);
    EXPECT_EQ(static_cast<PanelBackground *>(panel.tintOverlay())->radius(), 10);
    panel.setCornerRadius(14);
    EXPECT_EQ(static_cast<PanelBackground *>(panel.tintOverlay())->radius(), 14);
}
