import QtQuick
import Pallwyn

// One quiet line for a screenshot, a pasted image or a photo the phone announced: a picture
// symbol, then the kind's label, one space and the time.
Item {
    id: marker

    // The label, one space and the time (the model puts them together).
    property string text

    implicitHeight: 4 + Math.max(icon.height, label.height) + 4

    SymbolIcon {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "photo"
        size: 13
        color: Theme.tertiary
    }

    Text {
        id: label
        objectName: "label"
        x: icon.x + icon.width + 6
        width: marker.width - x - 16
        anchors.verticalCenter: parent.verticalCenter
        text: marker.text
        font: Theme.pallwynTimestamp
        color: Theme.tertiary
        elide: Text.ElideRight
    }
}
