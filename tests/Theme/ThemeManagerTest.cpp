#include "Extensions/UserDefaults.h"
#include "Theme/ThemeFonts.h"
#include "Theme/ThemeManager.h"
#include "support/FakeSystemAppearance.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class ThemeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { userDefaults()->clear(); }

    // A manager over a fake desktop; the fake stays reachable through desktop.
    std::unique_ptr<ThemeManager> makeManager(bool desktopDark)
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(desktopDark);
        desktop = appearance.get();
        return std::make_unique<ThemeManager>(std::move(appearance));
    }

    FakeSystemAppearance *desktop = nullptr;
};

TEST_F(ThemeManagerTest, NothingStoredFollowsTheDesktopAndWritesNothing)
{
    auto manager = makeManager(false);
    EXPECT_EQ(manager->appTheme(), AppTheme::System);
    EXPECT_FALSE(manager->isDark());
    EXPECT_FALSE(userDefaults()->contains("appTheme"));
}

TEST_F(ThemeManagerTest, StoredTextsReadExactly)
{
    const struct
    {
        const char *stored;
        AppTheme::Value expected;
    } cases[] = {
        {"dark", AppTheme::Dark},     {"light", AppTheme::Light},   {"system", AppTheme::System},
        {"Dark", AppTheme::System},   {"Light", AppTheme::System},  {"purple", AppTheme::System},
        {"", AppTheme::System},
    };
    for (const auto &c : cases) {
        userDefaults()->setValue("appTheme", QString::fromUtf8(c.stored));
        auto manager = makeManager(false);
        EXPECT_EQ(manager->appTheme(), c.expected) << c.stored;
        // Reading never writes back, not even an unknown text.
        EXPECT_EQ(userDefaults()->value("appTheme").toString(), QString::fromUtf8(c.stored));
    }
}

TEST_F(ThemeManagerTest, ChoiceOverridesTheDesktopUntilSystemIsChosenAgain)
{
    auto manager = makeManager(false);
    QSignalSpy darkChanges(manager.get(), &ThemeManager::isDarkChanged);

    manager->setAppTheme(AppTheme::Dark);
    EXPECT_TRUE(manager->isDark());
    EXPECT_EQ(userDefaults()->value("appTheme").toString(), "dark");

    desktop->setDark(true);
    desktop->setDark(false);
    EXPECT_TRUE(manager->isDark()) << "a fixed choice ignores the desktop";

    manager->setAppTheme(AppTheme::System);
    EXPECT_FALSE(manager->isDark()) << "system follows the desktop at once";
    desktop->setDark(true);
    EXPECT_TRUE(manager->isDark());
    EXPECT_EQ(darkChanges.count(), 3);

    manager->setAppTheme(AppTheme::Light);
    EXPECT_FALSE(manager->isDark());
    EXPECT_EQ(userDefaults()->value("appTheme").toString(), "light");
}

TEST_F(ThemeManagerTest, SameChoiceStoresAndResolvesAgainButNotifiesNoOne)
{
    userDefaults()->setValue("appTheme", "system");
    auto manager = makeManager(false);
    QSignalSpy themeChanges(manager.get(), &ThemeManager::appThemeChanged);
    QSignalSpy darkChanges(manager.get(), &ThemeManager::isDarkChanged);

    userDefaults()->remove("appTheme");
    manager->setAppTheme(AppTheme::System);
    EXPECT_EQ(userDefaults()->value("appTheme").toString(), "system");
    EXPECT_EQ(themeChanges.count(), 0);
    EXPECT_EQ(darkChanges.count(), 0);
}

TEST_F(ThemeManagerTest, DesktopChangesThatDoNotChangeTheFlagNotifyNoOne)
{
    auto manager = makeManager(true);
    QSignalSpy darkChanges(manager.get(), &ThemeManager::isDarkChanged);
    desktop->setDark(true);
    EXPECT_EQ(darkChanges.count(), 0);
    desktop->setDark(false);
    EXPECT_EQ(darkChanges.count(), 1);
}

TEST_F(ThemeManagerTest, PaletteInBothThemes)
{
    auto manager = makeManager(true);
    const ThemePalette dark = manager->palette();
    manager->setAppTheme(AppTheme::Light);
    const ThemePalette light = manager->palette();

    const struct
    {
        const char *role;
        QColor ThemePalette::*member;
        QColor dark;
        QColor light;
    } roles[] = {
        {"primary", &ThemePalette::primary, QColor(255, 255, 255), QColor(26, 26, 26)},
        {"secondary", &ThemePalette::secondary, QColor(161, 161, 170), QColor(110, 110, 110)},
        {"tertiary", &ThemePalette::tertiary, QColor(113, 113, 122), QColor(138, 138, 138)},
        {"control", &ThemePalette::control, QColor(225, 225, 225), QColor(26, 26, 26)},
        {"surface", &ThemePalette::surface, QColor(24, 24, 24), QColor(255, 255, 255)},
        {"contrast", &ThemePalette::contrast, QColor(255, 255, 255), QColor(0, 0, 0)},
        {"divider", &ThemePalette::divider, QColor::fromRgbF(1, 1, 1, 0.1), QColor::fromRgbF(0, 0, 0, 0.1)},
        {"hoverFill", &ThemePalette::hoverFill, QColor::fromRgbF(1, 1, 1, 0.06), QColor::fromRgbF(0, 0, 0, 0.06)},
        {"pressedFill", &ThemePalette::pressedFill, QColor::fromRgbF(1, 1, 1, 0.12),
         QColor::fromRgbF(26 / 255.0, 26 / 255.0, 26 / 255.0, 0.12)},
        {"subtleFill", &ThemePalette::subtleFill, QColor::fromRgbF(1, 1, 1, 0.03), QColor::fromRgbF(0, 0, 0, 0.03)},
    };
    for (const auto &role : roles) {
        EXPECT_EQ((dark.*role.member).rgba(), role.dark.rgba()) << role.role << " dark";
        EXPECT_EQ((light.*role.member).rgba(), role.light.rgba()) << role.role << " light";
    }
}

TEST_F(ThemeManagerTest, NamedColoursAgentFollowsTheThemeRedAndGreenNever)
{
    auto manager = makeManager(true);
    EXPECT_EQ(manager->pallwynAgent(), QColor(96, 165, 250));
    EXPECT_EQ(manager->pallwynRecording(), QColor(239, 68, 68));
    EXPECT_EQ(manager->pallwynGreen(), QColor(34, 197, 94));
    manager->setAppTheme(AppTheme::Light);
    EXPECT_EQ(manager->pallwynAgent(), QColor(59, 130, 246));
    EXPECT_EQ(manager->pallwynRecording(), QColor(239, 68, 68));
    EXPECT_EQ(manager->pallwynGreen(), QColor(34, 197, 94));
}

TEST(ThemeFontsTest, NamedFontsKeepFractionalSizesFamiliesAndWeights)
{
    const struct
    {
        const char *name;
        QFont font;
        qreal size;
        int weight;
        const char *family;
    } fonts[] = {
        {"body", NamedFonts::body(), 13.5, QFont::Normal, "Inter"},
        {"timestamp", NamedFonts::timestamp(), 11, QFont::Normal, "JetBrains Mono"},
        {"timer", NamedFonts::timer(), 13, QFont::Medium, "JetBrains Mono"},
        {"streamBody", NamedFonts::streamBody(), 13.5, QFont::Normal, "Inter"},
        {"streamNote", NamedFonts::streamNote(), 13.5, QFont::Medium, "Inter"},
        {"heading", NamedFonts::heading(), 15, QFont::DemiBold, "Inter"},
        {"sectionLabel", NamedFonts::sectionLabel(), 11, QFont::DemiBold, "Inter"},
    };
    for (const auto &f : fonts) {
        EXPECT_DOUBLE_EQ(fontPixelSize(f.font), f.size) << f.name;
        EXPECT_EQ(f.font.weight(), f.weight) << f.name;
        EXPECT_EQ(f.font.families().value(0), QString::fromUtf8(f.family)) << f.name;
    }
    EXPECT_DOUBLE_EQ(fontPixelSize(systemFont(12.5, QFont::DemiBold)), 12.5);
}

} // namespace
