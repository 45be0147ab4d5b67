import QtQuick
import Pallwyn

// Three still dots over "Listening...", in the tertiary colour: a session records and nothing has
// been heard yet.
Column {
    spacing: 10

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Repeater {
            model: 3
            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: Theme.tertiary
            }
        }
    }

    Text {
        objectName: "listeningText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTranslate("L", "Listening...")
        font: Theme.font(13, Font.Medium)
        color: Theme.tertiary
    }
}
