import QtQuick
import Pallwyn

// The toolbar's stop button: the outline of a 10-point square with corners of radius 2, stroked
// 1.2 wide in the control colour.
HoverButton {
    objectName: "stopButton"
    Accessible.name: "Stop"
    cornerRadius: 7
    size: 28

    Rectangle {
        width: 10
        height: 10
        radius: 2
        color: "transparent"
        border.width: 1.2
        border.color: Theme.control
    }
}
