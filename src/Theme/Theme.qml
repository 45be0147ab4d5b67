pragma Singleton
import QtQuick
import Pallwyn

// The look every view is drawn with, bound to the shared ThemeManager: read a colour or font here
// while drawing and the view follows a theme switch at once.
//
//   Text { color: Theme.secondary; font: Theme.font(12.5, Font.DemiBold) }
//   Rectangle { color: Theme.withOpacity(Theme.primary, 0.85) }
//
// Sizes are in the views' logical pixels (the unit of every frame and padding), fractions kept.
QtObject {
    readonly property bool isDark: ThemeManager.isDark

    // Palette roles (dark value / light value).
    readonly property color primary: ThemeManager.primary         // white / (26, 26, 26)
    readonly property color secondary: ThemeManager.secondary     // (161, 161, 170) / (110, 110, 110)
    readonly property color tertiary: ThemeManager.tertiary       // (113, 113, 122) / (138, 138, 138)
    readonly property color control: ThemeManager.control         // (225, 225, 225) / (26, 26, 26)
    readonly property color surface: ThemeManager.surface         // (24, 24, 24) / white
    readonly property color contrast: ThemeManager.contrast       // white / black
    readonly property color divider: ThemeManager.divider         // contrast at 0.1
    readonly property color hoverFill: ThemeManager.hoverFill     // contrast at 0.06
    readonly property color pressedFill: ThemeManager.pressedFill // primary at 0.12
    readonly property color subtleFill: ThemeManager.subtleFill   // contrast at 0.03

    // Named colours.
    readonly property color pallwynRecording: ThemeManager.pallwynRecording // (239, 68, 68), both themes
    readonly property color pallwynGreen: ThemeManager.pallwynGreen         // (34, 197, 94), both themes
    readonly property color pallwynAgent: ThemeManager.pallwynAgent         // (96, 165, 250) / (59, 130, 246)
    // A dropdown row under the pointer, and what the light theme draws on it.
    readonly property color rowHighlight: ThemeManager.rowHighlight         // (34, 34, 34), both themes
    readonly property color rowHighlightContent: ThemeManager.rowHighlightContent // white, the dark primary
    // The desktop's usual orange of each appearance, for warnings.
    readonly property color systemOrange: isDark ? Qt.rgba(255 / 255, 159 / 255, 10 / 255, 1)
                                                 : Qt.rgba(255 / 255, 149 / 255, 0, 1)

    // Named fonts.
    readonly property font pallwynBody: ThemeManager.pallwynBody                 // 13.5 regular
    readonly property font pallwynTimestamp: ThemeManager.pallwynTimestamp       // 11 regular, monospaced
    readonly property font pallwynTimer: ThemeManager.pallwynTimer               // 13 medium, monospaced
    readonly property font pallwynStreamBody: ThemeManager.pallwynStreamBody     // 13.5 regular
    readonly property font pallwynStreamNote: ThemeManager.pallwynStreamNote     // 13.5 medium
    readonly property font pallwynHeading: ThemeManager.pallwynHeading           // 15 semibold
    readonly property font pallwynSectionLabel: ThemeManager.pallwynSectionLabel // 11 semibold

    // The system font at size with weight (Font.Normal, Font.Medium, Font.DemiBold, Font.Bold);
    // monospaced gives its monospaced design, whose digits are of equal width.
    function font(size: real, weight: int, monospaced: bool): font {
        return ThemeManager.systemFont(size, weight === undefined ? Font.Normal : weight, monospaced === true)
    }

    // f with spacing points between letters, shown in capitals when allUppercase (the section
    // labels: Theme.spaced(Theme.pallwynSectionLabel, 0.7, true)).
    function spaced(f: font, spacing: real, allUppercase: bool): font {
        return ThemeManager.spacedFont(f, spacing, allUppercase === true)
    }

    // c with its opacity multiplied by opacity ("Theme.primary at 0.85").
    function withOpacity(c: color, opacity: real): color {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }
}
