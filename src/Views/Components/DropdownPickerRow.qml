import QtQuick
import QtQuick.Layouts
import Pallwyn

// One item of a DropdownPickerWithHeader: the divider before it (all but the first) and its row.
ColumnLayout {
    id: entry

    property bool showsDivider: false
    property alias title: row.title
    property alias isSelected: row.isSelected

    signal picked()

    Layout.fillWidth: true
    spacing: 0

    DropdownDivider { visible: entry.showsDivider }
    DropdownRow {
        id: row
        onClicked: entry.picked()
    }
}
