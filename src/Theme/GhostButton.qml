import QtQuick
import Pallwyn

// The outlined button for the other action beside a primary one: the label in the secondary
// colour inside a hairline outline; hovering adds a faint fill, pressing changes nothing.
//
//   GhostButton { text: qsTranslate("L", "Back"); onClicked: ... }
KeylessButton {
    id: control

    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font: Theme.font(12.5, Font.Medium)

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.secondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 10
        color: control.hovered ? Theme.withOpacity(Theme.primary, 0.04) : "transparent"
        border.width: 1
        border.color: Theme.divider
    }
}
