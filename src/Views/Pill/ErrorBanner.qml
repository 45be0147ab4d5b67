import QtQuick
import Pallwyn

// The session's error above the transcript: a warning sign and the text, unchanged and cut after
// two lines, in orange on a faint orange band, with a divider below. Nothing at all while the text
// is empty.
Column {
    id: banner

    property string text

    visible: text !== ""
    readonly property color orange: Theme.systemOrange

    Rectangle {
        width: banner.width
        height: message.height + 12
        color: Theme.withOpacity(banner.orange, 0.1)

        SymbolIcon {
            id: sign
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            size: 11
            color: banner.orange
        }
        Text {
            id: message
            objectName: "errorText"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            x: sign.x + sign.width + 6
            y: 6
            width: parent.width - x - 12
            text: banner.text
            font: Theme.font(11)
            color: banner.orange
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Rectangle {
        width: banner.width
        height: 1
        color: Theme.divider
    }
}
