import QtQuick
import Pallwyn

// A note the user typed, against the right edge: the text over its time, both aligned on their
// right edges, and a bar in the primary colour on their right.
Item {
    id: block

    property string text
    property string timestamp

    // The widest the note's column may be: the row less its padding, the space before the note
    // (the toolkit's default 8), the column's 14 on its right and the bar.
    readonly property real columnRoom: width - 16 - 8 - 14 - 3 - 16

    implicitHeight: 4 + note.height + 4

    Column {
        id: note
        objectName: "note"
        x: block.width - 16 - 3 - 14 - width
        y: 4
        width: Math.min(Math.max(body.implicitWidth, time.implicitWidth), block.columnRoom)
        spacing: 2
        Text {
            id: body
            objectName: "body"
            width: parent.width
            text: block.text
            font: Theme.pallwynStreamNote
            color: Theme.primary
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
        }
        Text {
            id: time
            objectName: "time"
            width: parent.width
            // An empty time keeps its line.
            text: block.timestamp === "" ? " " : block.timestamp
            font: Theme.pallwynTimestamp
            color: Theme.tertiary
            horizontalAlignment: Text.AlignRight
        }
    }

    Rectangle {
        objectName: "bar"
        x: block.width - 16 - 3
        y: 4
        width: 3
        height: note.height
        color: Theme.primary
    }
}
