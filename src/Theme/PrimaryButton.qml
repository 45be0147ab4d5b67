import QtQuick
import Pallwyn

// The filled button for the main action of a page: the label in the surface colour on a
// rounded rectangle of the primary colour, slightly lighter while hovered and pressed.
//
//   PrimaryButton { text: qsTranslate("L", "Add"); onClicked: ... }
//
// A caller that needs another label sets contentItem; the font and colour stay the style's.
KeylessButton {
    id: control

    hoverEnabled: true
    leftPadding: 18
    rightPadding: 18
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font: Theme.font(12.5, Font.DemiBold)

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.surface
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 10
        color: Theme.primary
        // Pressed wins over hovered.
        opacity: control.pressed ? 0.85 : control.hovered ? 0.95 : 1
    }
}
