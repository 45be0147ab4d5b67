import QtQuick
import QtQuick.Layouts
import Pallwyn

// The layout both dropdown rows share (use DropdownRow or DropdownActionRow): a plain button the
// width of the card, its leading icon in a fixed column, the title on one line in the primary
// colour, 10 at the sides and 7 above and below, and a dark highlight while the pointer is over it
// (the same sRGB 34, 34, 34 in both themes; in the light theme the title and the icon turn white on
// it, as its dark colours would vanish there). The whole row takes clicks.
Item {
    id: row

    property string title
    property real iconColumnWidth: 12
    property font titleFont: Theme.font(13)
    readonly property alias hovered: hover.hovered
    // What the title and the icon are drawn in: normal, or on the light theme's highlight white.
    function contentColor(normal: color): color {
        return row.hovered && !Theme.isDark ? Theme.rowHighlightContent : normal
    }
    // The leading icon, centred in its column.
    default property alias leadingIcon: iconHolder.data

    signal clicked()

    Layout.fillWidth: true
    implicitWidth: 10 + iconColumnWidth + 8 + titleText.implicitWidth + 10
    implicitHeight: content.implicitHeight + 14

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 6
        color: row.hovered ? Theme.rowHighlight : "transparent"
    }

    Row {
        id: content
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Item {
            id: iconHolder
            width: row.iconColumnWidth
            height: titleText.implicitHeight
        }
        Text {
            id: titleText
            objectName: "title"
            width: Math.min(implicitWidth, row.width - 20 - row.iconColumnWidth - 8)
            text: row.title
            font: row.titleFont
            color: row.contentColor(Theme.primary)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.clicked()
    }
}
