import QtQuick
import QtQuick.Layouts
import Pallwyn

// One row of the export list: a topic (chevron, box, tray, name, session count) or, indented under
// an open topic, one of its sessions (box, text icon, name). Only the chevron and the boxes take
// clicks. Rows have fixed heights, so the list knows its length without making every row.
Item {
    id: row

    required property int index
    required property bool isTopic
    required property string name
    required property int sessionCount
    required property int checkState
    required property bool isSelected
    required property bool isExpanded
    required property ExportModel exportModel

    width: ListView.view ? ListView.view.width : 380
    height: isTopic ? 28 : 22

    component PlainButton: KeylessButton {
        padding: 0
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
    }

    // The box of a CheckState: 0 unchecked, 1 mixed, 2 checked.
    component Box: PlainButton {
        id: box
        property int boxState
        contentItem: SymbolIcon {
            name: ["square", "minus.square", "checkmark.square"][box.boxState]
            size: 13
            color: box.boxState === 0 ? Theme.withOpacity(Theme.contrast, 0.2) : Theme.secondary
        }
    }

    RowLayout {
        visible: row.isTopic
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        spacing: 6

        PlainButton {
            objectName: "chevron"
            onClicked: row.exportModel.toggleExpanded(row.index)
            contentItem: Item {
                implicitWidth: 14
                implicitHeight: 14
                SymbolIcon {
                    anchors.centerIn: parent
                    name: row.isExpanded ? "chevron.down" : "chevron.right"
                    size: 9
                    weight: Font.DemiBold
                    color: Theme.tertiary
                }
            }
        }
        Box {
            objectName: "topicBox"
            boxState: row.checkState
            onClicked: row.exportModel.toggleTopic(row.index)
        }
        SymbolIcon { name: "tray.full"; size: 11; color: Theme.tertiary }
        Text {
            Layout.fillWidth: true
            text: row.name
            font: Theme.font(13, Font.Medium)
            color: Theme.primary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            text: row.sessionCount
            font: Theme.font(11)
            color: Theme.tertiary
        }
    }

    RowLayout {
        visible: !row.isTopic
        anchors.fill: parent
        anchors.leftMargin: 18 + 22
        anchors.rightMargin: 18
        spacing: 6

        Item { implicitWidth: 14; implicitHeight: 14 }
        Box {
            objectName: "sessionBox"
            boxState: row.isSelected ? 2 : 0
            onClicked: row.exportModel.toggleSession(row.index)
        }
        SymbolIcon { name: "text.alignleft"; size: 10; color: Theme.tertiary }
        Text {
            Layout.fillWidth: true
            text: row.name
            font: Theme.font(12.5)
            color: Theme.primary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
}
