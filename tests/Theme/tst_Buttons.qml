import QtQuick
import QtTest
import Pallwyn

// The three button styles: their fills while hovered and pressed, in both themes; and what every
// button of the panel shares: it never takes the keyboard from a text field.
Item {
    id: scene
    width: 400
    height: 300

    // Presses of each button, by its object name.
    property var clicks: ({})
    function count(button) { clicks[button.objectName] = (clicks[button.objectName] || 0) + 1 }

    Column {
        spacing: 10
        TextInput { id: field; width: 200; height: 20; activeFocusOnTab: true }
        PrimaryButton { id: primary; objectName: "primary"; text: "Add"; onClicked: scene.count(this) }
        GhostButton { id: ghost; objectName: "ghost"; text: "Back"; onClicked: scene.count(this) }
        HoverButton {
            id: hover
            objectName: "hover"
            cornerRadius: 7
            size: 28
            onClicked: scene.count(this)
            Rectangle { id: hoverLabel; width: 10; height: 10 }
        }
        PlainTextButton { id: plain; objectName: "plain"; text: "Select All"; onClicked: scene.count(this) }
        SegmentedControl {
            id: segments
            width: 200
            translateLabels: false
            segments: [{ value: "a", label: "A" }, { value: "b", label: "B" }]
            current: "a"
            onPicked: value => scene.count({ objectName: "segment_" + value })
        }
        TextInput { id: otherField; width: 200; height: 20; activeFocusOnTab: true }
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

        function test_aClickedButtonLeavesTheKeysWithTheField_data() {
            return ["primary", "ghost", "hover", "plain", "segment_b"].map(name => ({ tag: name, name: name }))
        }

        // A person types, clicks a button and types on: the words go on into the field, and
        // Space, Return and Tab, keys typed for a field, press nothing.
        function test_aClickedButtonLeavesTheKeysWithTheField(data) {
            const button = data.name === "segment_b" ? findChild(segments, "segment_b") : findChild(scene, data.name)
            field.text = ""
            scene.clicks = {}
            field.forceActiveFocus()
            keyClick("a")
            mouseClick(button)
            compare(scene.clicks[data.name], 1)
            verify(field.activeFocus, "the field keeps the keys")
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            keyClick("b")
            compare(field.text, "a b")
            compare(scene.clicks[data.name], 1, "no key pressed the button")
            keyClick(Qt.Key_Tab)
            verify(otherField.activeFocus, "Tab goes on to the next field, past every button")
            keyClick(Qt.Key_Backtab)
            verify(field.activeFocus, "and Shift+Tab back")
        }

        function test_labelFonts() {
            compare(primary.font.weight, Font.DemiBold)
            compare(ghost.font.weight, Font.Medium)
            compare(primary.font.pointSize, Theme.font(12.5).pointSize)
        }
    }
}
