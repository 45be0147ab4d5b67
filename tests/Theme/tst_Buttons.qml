import QtQuick
import QtTest
import Pallwyn

// The three button styles: their fills while hovered and pressed, in both themes.
Item {
    width: 400
    height: 200

    Column {
        spacing: 10
        PrimaryButton { id: primary; text: "Add" }
        GhostButton { id: ghost; text: "Back" }
        HoverButton {
            id: hover
            cornerRadius: 7
            size: 28
            Rectangle { id: hoverLabel; width: 10; height: 10 }
        }
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
            mouseMove(parent, 390, 190)
        }

        function cleanup() {
            mouseRelease(parent, 390, 190)
        }

        function test_primaryButtonFill() {
            compare(primary.implicitHeight, primary.contentItem.implicitHeight + 14)
            compare(primary.implicitWidth, primary.contentItem.implicitWidth + 36)
            compare(primary.background.radius, 10)
            compare(primary.background.opacity, 1)
            mouseMove(primary)
            tryCompare(primary, "hovered", true)
            compare(primary.background.opacity, 0.95)
            mousePress(primary)
            compare(primary.background.opacity, 0.85, "held down while hovered")
            mouseRelease(primary)
            compare(primary.background.opacity, 0.95)
        }

        function test_ghostButtonChangesOnlyOnHover() {
            verify(Qt.colorEqual(ghost.background.color, "transparent"))
            compare(ghost.background.border.width, 1)
            mouseMove(ghost)
            tryCompare(ghost, "hovered", true)
            const hovered = ghost.background.color
            verify(Qt.colorEqual(hovered, Theme.withOpacity(Theme.primary, 0.04)))
            mousePress(ghost)
            verify(Qt.colorEqual(ghost.background.color, hovered), "pressing changes nothing")
            verify(Qt.colorEqual(ghost.background.border.color, Theme.divider))
        }

        function test_hoverButtonPressedWinsOverHovered() {
            compare(hover.width, 28)
            compare(hover.background.radius, 7)
            // The label is centred in the square.
            const centre = hoverLabel.mapToItem(hover, 5, 5)
            compare(centre.x, 14)
            compare(centre.y, 14)
            verify(Qt.colorEqual(hover.background.color, "transparent"))
            mouseMove(hover)
            tryCompare(hover, "hovered", true)
            verify(Qt.colorEqual(hover.background.color, Theme.hoverFill))
            mousePress(hover)
            verify(Qt.colorEqual(hover.background.color, Theme.pressedFill))
        }

        function test_themeSwitchRecoloursAtOnce() {
            verify(Qt.colorEqual(primary.background.color, "white"))
            verify(Qt.colorEqual(primary.contentItem.color, "#181818"))
            ThemeManager.appTheme = AppTheme.Light
            verify(Qt.colorEqual(primary.background.color, "#1a1a1a"))
            verify(Qt.colorEqual(primary.contentItem.color, "white"))
            verify(Qt.colorEqual(ghost.contentItem.color, "#6e6e6e"))
        }

        function test_labelFonts() {
            compare(primary.font.weight, Font.DemiBold)
            compare(ghost.font.weight, Font.Medium)
            compare(primary.font.pointSize, Theme.font(12.5).pointSize)
        }
    }
}
