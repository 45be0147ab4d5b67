import QtQuick
import Pallwyn

// A note an outside coding agent wrote into the session's log, at the left: a bar in the agent
// colour, then the agent's name in upper case, the note and its time.
Item {
    id: block

    property string text
    property string agent
    property string timestamp

    readonly property font agentFont: Theme.font(10, Font.DemiBold)

    implicitHeight: 4 + note.height + 4

    Rectangle {
        objectName: "bar"
        x: 16
        y: 4
        width: 3
        height: note.height
        color: Theme.pallwynAgent
    }

    Column {
        id: note
        x: 16 + 3 + 14
        y: 4
        width: block.width - x - 16
        spacing: 2
        Text {
            objectName: "agent"
            width: parent.width
            // Shown in upper case; the stored name stays as the agent wrote it.
            text: block.agent
            font: Qt.font({ family: block.agentFont.family, pointSize: block.agentFont.pointSize,
                            weight: Font.DemiBold, capitalization: Font.AllUppercase, letterSpacing: 0.5 })
            color: Theme.pallwynAgent
            elide: Text.ElideRight
        }
        Text {
            objectName: "body"
            width: parent.width
            text: block.text
            font: Theme.pallwynStreamNote
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "time"
            width: parent.width
            text: block.timestamp === "" ? " " : block.timestamp
            font: Theme.pallwynTimestamp
            color: Theme.tertiary
        }
    }
}
