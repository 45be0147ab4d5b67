import QtQuick
import Pallwyn

// An action in a dropdown card: a symbol (an empty name leaves its column empty) and the title.
// clicked runs the action; the action closes the card itself when it should.
//
//   DropdownActionRow { icon: "terminal"; title: "Open in Claude Code"; onClicked: ... }
DropdownRowBase {
    id: row

    property string icon

    iconColumnWidth: 16
    titleFont: Theme.font(13)

    SymbolIcon {
        objectName: "icon"
        anchors.centerIn: parent
        name: row.icon
        size: 11
        color: row.contentColor(Theme.secondary)
    }
}
