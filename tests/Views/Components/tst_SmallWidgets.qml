import QtQuick
import QtTest
import Pallwyn

// The recording indicator, the vertical timer, the icons and the logo, as drawn.
Rectangle {
    id: root
    width: 200
    height: 200
    color: "black"

    RecordingIndicator { id: indicator; x: 40; y: 40; size: 8 }
    VerticalTimerDisplay { id: timer; x: 100; y: 20 }
    LucideIcon { id: unknownIcon; x: 10; y: 120; name: "no-such-icon"; size: 20; color: "#22c55e" }
    SymbolIcon { id: questionMark; x: 40; y: 120; name: "questionmark.circle"; size: 20; color: "#22c55e" }
    LucideIcon { id: pencil; x: 70; y: 120; name: "pencil"; size: 20; color: "#22c55e" }
    PallwynLogoView { id: logo; x: 100; y: 120; size: 24; color: "white" }

    TestCase {
        name: "SmallWidgets"
        when: windowShown

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
        }

        function brightness(image, x, y) {
            const pixel = image.pixel(x, y)
            return pixel.r + pixel.g + pixel.b
        }

        function test_indicatorDotAndGlow() {
            compare(indicator.width, 8, "the glow does not count in the size")
            compare(indicator.height, 8)
            indicator.isActive = false
            let image = grabImage(root)
            verify(Qt.colorEqual(image.pixel(44, 44), "#71717a"), "grey dot: " + image.pixel(44, 44))
            compare(brightness(image, 44, 38), 0, "no glow")

            indicator.isActive = true
            image = grabImage(root)
            verify(Qt.colorEqual(image.pixel(44, 44), "#ef4444"))
            // 3 beyond the dot's edge: inside the glow's reach, faint and red.
            const glow = image.pixel(44, 37)
            verify(glow.r > 0.02 && glow.r < 0.3, "faint glow: " + glow)
            verify(glow.r > glow.g && glow.r > glow.b)
            compare(brightness(image, 44, 24), 0, "nothing beyond the glow")

            ThemeManager.appTheme = AppTheme.Light
            verify(Qt.colorEqual(grabImage(root).pixel(44, 44), "#ef4444"), "the same red in both themes")
        }

        function test_timerUnits_data() {
            return [
                { tag: "0 s", seconds: 0, value: "0", unit: "SEC" },
                { tag: "59 s", seconds: 59, value: "59", unit: "SEC" },
                { tag: "60 s", seconds: 60, value: "1", unit: "MIN" },
                { tag: "3599 s", seconds: 3599, value: "59", unit: "MIN" },
                { tag: "3600 s", seconds: 3600, value: "1.0", unit: "HR" },
                { tag: "5400 s", seconds: 5400, value: "1.5", unit: "HR" },
            ]
        }

        function test_timerUnits(data) {
            timer.totalSeconds = data.seconds
            compare(findChild(timer, "timerValue").text, data.value)
            compare(findChild(timer, "timerUnit").text, data.unit)
        }

        function test_timerLooks() {
            const value = findChild(timer, "timerValue")
            const unit = findChild(timer, "timerUnit")
            compare(timer.spacing, 1)
            compare(value.font.family, "JetBrains Mono")
            compare(value.font.weight, Font.DemiBold)
            compare(unit.font.weight, Font.Medium)
            verify(Qt.colorEqual(value.color, "white"))
            verify(Qt.colorEqual(unit.color, "#71717a"))
            ThemeManager.appTheme = AppTheme.Light
            verify(Qt.colorEqual(value.color, "#1a1a1a"))
            verify(Qt.colorEqual(unit.color, "#8a8a8a"))
        }

        function test_unknownIconShowsTheQuestionMarkAtTheSameSizeAndColour() {
            tryCompare(unknownIcon, "status", Image.Ready)
            tryCompare(questionMark, "status", Image.Ready)
            compare(unknownIcon.width, 20)
            const image = grabImage(root)
            let differences = 0
            let tinted = 0
            for (let y = 0; y < 20; ++y) {
                for (let x = 0; x < 20; ++x) {
                    const a = image.pixel(10 + x, 120 + y)
                    const b = image.pixel(40 + x, 120 + y)
                    if (!Qt.colorEqual(a, b))
                        ++differences
                    if (a.g > 0.5 && a.r < 0.3)
                        ++tinted
                }
            }
            compare(differences, 0)
            verify(tinted > 10, "drawn in the given colour")
            verify(!image.equals(grabImage(pencil)), "a known id draws its own icon")
        }

        function test_logoStrokes() {
            // At 24 points the strokes are 1.92 wide; the vertical bar runs down the middle.
            const image = grabImage(logo)
            verify(brightness(image, 12, 12) > 2, "the bar at the centre")
            compare(brightness(image, 20, 20), 0, "the lower right stays empty")
            verify(brightness(image, 5, 12) > 1, "the half circle on the left")
        }
    }
}
