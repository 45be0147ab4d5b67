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
              control: "#e1e1e1", surface: "#181818", contrast: "#ffffff", agent: "#60a5fa",
              divider: [255, 255, 255, 0.1], hoverFill: [255, 255, 255, 0.06], pressedFill: [255, 255, 255, 0.12],
              subtleFill: [255, 255, 255, 0.03] },
            { tag: "light", theme: AppTheme.Light, primary: "#1a1a1a", secondary: "#6e6e6e", tertiary: "#8a8a8a",
              control: "#1a1a1a", surface: "#ffffff", contrast: "#000000", agent: "#3b82f6",
              divider: [0, 0, 0, 0.1], hoverFill: [0, 0, 0, 0.06], pressedFill: [26, 26, 26, 0.12],
              subtleFill: [0, 0, 0, 0.03] },
        ]
    }

    // A colour's 8-bit channels exactly and its opacity to within one step of 255.
    function compareColor(color, expected, role) {
        const [red, green, blue, opacity] = expected
        compare([Math.round(color.r * 255), Math.round(color.g * 255), Math.round(color.b * 255)], [red, green, blue], role)
        verify(Math.abs(color.a - opacity) <= 1 / 255, role + " opacity is " + color.a + ", not " + opacity)
    }

    function test_paletteInBothThemes(data) {
        ThemeManager.appTheme = data.theme
        for (const role of ["primary", "secondary", "tertiary", "control", "surface", "contrast"])
            verify(Qt.colorEqual(Theme[role], data[role]), role + " is " + Theme[role])
        verify(Qt.colorEqual(Theme.pallwynAgent, data.agent))
        verify(Qt.colorEqual(Theme.pallwynRecording, "#ef4444"))
        verify(Qt.colorEqual(Theme.pallwynGreen, "#22c55e"))
        // The translucent roles: contrast (primary for the pressed fill) at their opacities.
        for (const role of ["divider", "hoverFill", "pressedFill", "subtleFill"])
            compareColor(Theme[role], data[role], role)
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
