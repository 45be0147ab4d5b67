import QtQuick
import Pallwyn

// A choice in a dropdown card: a check mark when selected (its column stays on every row, so the
// titles line up), the title semibold when selected. clicked runs the choice.
//
//   DropdownRow { title: "USB Microphone"; isSelected: true; onClicked: ... }
DropdownRowBase {
    id: row

    property bool isSelected: false

    iconColumnWidth: 12
    titleFont: Theme.font(13, isSelected ? Font.DemiBold : Font.Normal)

    SymbolIcon {
        objectName: "checkmark"
        anchors.centerIn: parent
        name: "checkmark"
        size: 10
        weight: Font.Bold
        color: row.contentColor(Theme.primary)
        opacity: row.isSelected ? 1 : 0
    }
}
