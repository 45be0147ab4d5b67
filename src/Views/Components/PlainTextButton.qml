import QtQuick
import Pallwyn

// A button that is only its text: no background, no hover look.
//
//   PlainTextButton { text: qsTranslate("L", "Select All"); onClicked: ... }
KeylessButton {
    id: control

    property color color: Theme.secondary

    padding: 0
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    font: Theme.font(11)

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.color
        textFormat: Text.PlainText
    }
}
