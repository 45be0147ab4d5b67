import QtQuick
import QtTest
import Pallwyn

TestCase {
    name: "Theme"

    function init() {
        ThemeManager.appTheme = AppTheme.System
        TestDesktop.setDark(false)
    }

    function test_paletteInBothThemes_data() {
        return [
            { tag: "dark", theme: AppTheme.Dark, primary: "#ffffff", secondary: "#a1a1aa", tertiary: "#71717a",
              control: "#e1e1e1", surface: "#181818", contrast: "#ffffff", agent: "#60a5fa" },
            { tag: "light", theme: AppTheme.Light, primary: "#1a1a1a", secondary: "#6e6e6e", tertiary: "#8a8a8a",
              control: "#1a1a1a", surface: "#ffffff", contrast: "#000000", agent: "#3b82f6" },
        ]
    }

    function test_paletteInBothThemes(data) {
        ThemeManager.appTheme = data.theme
        for (const role of ["primary", "secondary", "tertiary", "control", "surface", "contrast"])
            verify(Qt.colorEqual(Theme[role], data[role]), role + " is " + Theme[role])
        verify(Qt.colorEqual(Theme.pallwynAgent, data.agent))
        verify(Qt.colorEqual(Theme.pallwynRecording, "#ef4444"))
        verify(Qt.colorEqual(Theme.pallwynGreen, "#22c55e"))
        // The translucent roles are the base colours at their opacities.
        verify(Qt.colorEqual(Theme.divider, Theme.withOpacity(Theme.contrast, 0.1)))
        verify(Qt.colorEqual(Theme.hoverFill, Theme.withOpacity(Theme.contrast, 0.06)))
        verify(Qt.colorEqual(Theme.pressedFill, Theme.withOpacity(Theme.primary, 0.12)))
        verify(Qt.colorEqual(Theme.subtleFill, Theme.withOpacity(Theme.contrast, 0.03)))
    }

    function test_systemFollowsTheDesktopAFixedChoiceDoesNot() {
        compare(Theme.isDark, false)
        TestDesktop.setDark(true)
        compare(Theme.isDark, true)
        verify(Qt.colorEqual(Theme.primary, "white"))

        ThemeManager.appTheme = AppTheme.Light
        TestDesktop.setDark(false)
        TestDesktop.setDark(true)
        compare(Theme.isDark, false)

        ThemeManager.appTheme = AppTheme.System
        compare(Theme.isDark, true)
    }

    function test_namedFontsAndSystemFont() {
        compare(Theme.pallwynBody.family, "Inter")
        compare(Theme.pallwynTimer.family, "JetBrains Mono")
        compare(Theme.pallwynTimer.weight, Font.Medium)
        compare(Theme.pallwynHeading.weight, Font.DemiBold)
        const font = Theme.font(12.5, Font.DemiBold)
        compare(font.weight, Font.DemiBold)
        compare(Theme.font(13).weight, Font.Normal)
        compare(Theme.font(11, Font.Normal, true).family, "JetBrains Mono")
    }
}
