import QtQuick
import Pallwyn

// The square icon button of the pills, the toolbar and the page headers: its label centred in a
// size-by-size square with rounded corners that fills while hovered, and more while pressed.
// The label keeps its own font and colour.
//
//   HoverButton {
//       cornerRadius: 7; size: 28
//       onClicked: ...
//       SymbolIcon { name: "gearshape"; size: 14; color: Theme.control }
//   }
KeylessButton {
    id: control

    property real cornerRadius: 7
    property real size: 28
    // The label: the items declared inside the button, centred.
    default property alias label: labelHolder.data

    hoverEnabled: true
    padding: 0
    implicitWidth: size
    implicitHeight: size

    // The label sits over the background, centred.
    Item {
        id: labelHolder
        z: 1
        anchors.centerIn: parent
        width: childrenRect.width
        height: childrenRect.height
    }

    background: Rectangle {
        radius: control.cornerRadius
        // Pressed wins over hovered.
        color: control.pressed ? Theme.pressedFill : control.hovered ? Theme.hoverFill : "transparent"
    }
}
