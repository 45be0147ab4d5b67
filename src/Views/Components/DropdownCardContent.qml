import QtQuick
import QtQuick.Layouts
import Pallwyn

// The chrome of a dropdown card: its rows stacked without spacing, 4 above and below, at least 190
// wide and otherwise as wide as its widest row; behind them a rounded, translucent card in the
// surface colour with a faint outline and a soft shadow. Without a compositing manager nothing
// behind the card's window could show through: the card is then opaque and casts no shadow. The
// rows are the items declared inside.
//
//   DropdownCardContent {
//       DropdownActionRow { icon: "folder"; title: "Open in Finder"; onClicked: ... }
//       DropdownDivider {}
//       DropdownActionRow { icon: "terminal"; title: "Open in Claude Code"; onClicked: ... }
//   }
Item {
    id: card

    default property alias rows: column.data
    // The card's window is cut to this where nothing behind it can show through (DropdownAnchor).
    readonly property real cornerRadius: 10

    implicitWidth: Math.max(190, column.implicitWidth)
    implicitHeight: column.implicitHeight + 8

    BlurredShape {
        // Black at 0.3, blurred 16, 6 down.
        objectName: "shadow"
        visible: DesktopCompositing.active
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 6
        width: implicitWidth
        height: implicitHeight
        shapeWidth: card.width
        shapeHeight: card.height
        cornerRadius: card.cornerRadius
        blurRadius: 16
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    // The translucent material: what lies behind the card cannot be blurred here, so the material
    // is the surface colour, mostly opaque, which keeps the rows readable over anything.
    Rectangle {
        objectName: "material"
        anchors.fill: parent
        radius: card.cornerRadius
        color: Theme.withOpacity(Theme.surface, DesktopCompositing.active ? 0.8 : 1)
    }

    Rectangle {
        anchors.fill: parent
        radius: card.cornerRadius
        color: Theme.withOpacity(Theme.surface, 0.35)
        border.width: 0.75
        border.color: Theme.withOpacity(Theme.contrast, 0.06)
    }

    ColumnLayout {
        id: column
        objectName: "rows"
        y: 4
        width: card.width
        spacing: 0
    }
}
