import QtQuick
import Pallwyn

// The pill while nothing records: the logo and a toggle; expanded, a divider and the start,
// settings, open-folder and export buttons between them. A row in the horizontal layout, a
// column in the vertical one: 68 x 38 collapsed and 195 x 38 expanded (vertical 38 x 68 and
// 38 x 195). Icons only, no text. While the speech model loads a small spinner stands in for the
// logo (collapsed) or for the start button (expanded).
Item {
    id: pill

    required property AppState appState
    required property string layoutMode
    required property bool expanded

    signal start()
    signal settings()
    signal openFolder()
    signal showExport()
    signal toggleExpand()

    readonly property bool vertical: layoutMode === "vertical"
    readonly property bool loading: appState.isModelLoading

    implicitWidth: vertical ? 38 : items.implicitWidth + 6 + 4
    implicitHeight: vertical ? items.implicitHeight + (expanded ? 4 : 6) + 4 : 38

    Grid {
        id: items
        objectName: "items"
        x: pill.vertical ? (pill.implicitWidth - width) / 2 : 6
        y: pill.vertical ? (pill.expanded ? 4 : 6) : (pill.implicitHeight - height) / 2
        flow: pill.vertical ? Grid.TopToBottom : Grid.LeftToRight
        rows: pill.vertical ? -1 : 1
        columns: pill.vertical ? 1 : -1
        spacing: 2
        horizontalItemAlignment: Grid.AlignHCenter
        verticalItemAlignment: Grid.AlignVCenter

        // The logo, or the spinner in its place; vertical and expanded, 2 above it.
        Item {
            objectName: "logoSlot"
            width: 28
            height: 28 + (pill.vertical && pill.expanded ? 2 : 0)
            readonly property bool spinning: PillRules.idleShowsLogoSpinner(pill.loading, pill.expanded)
            PallwynLogoView {
                objectName: "logo"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                size: 16
                color: Theme.primary
                visible: !parent.spinning
            }
            SmallSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                visible: parent.spinning
            }
        }

        Item {
            objectName: "divider"
            visible: pill.expanded
            width: pill.vertical ? 16 : 5
            height: pill.vertical ? 5 : 16
            Rectangle {
                anchors.centerIn: parent
                width: pill.vertical ? 16 : 1
                height: pill.vertical ? 1 : 16
                color: Theme.divider
            }
        }

        Item {
            objectName: "startSlot"
            visible: pill.expanded
            width: 28
            height: 28
            SmallSpinner {
                anchors.centerIn: parent
                visible: pill.loading
            }
            PillIconButton {
                objectName: "startButton"
                Accessible.name: "Start Session"
                visible: !pill.loading
                enabled: pill.appState.isModelLoaded
                symbol: "plus"; symbolSize: 15; symbolWeight: Font.Medium
                onClicked: pill.start()
            }
        }

        PillIconButton {
            objectName: "settingsButton"
            Accessible.name: "Settings"
            visible: pill.expanded
            symbol: "gearshape"; symbolSize: 14
            onClicked: pill.settings()
        }

        PillIconButton {
            objectName: "openFolderButton"
            Accessible.name: "Open Folder"
            visible: pill.expanded
            symbol: "folder"; symbolSize: 13
            onClicked: pill.openFolder()
        }

        PillIconButton {
            objectName: "exportButton"
            Accessible.name: "Export"
            visible: pill.expanded
            symbol: "square.and.arrow.up"; symbolSize: 13
            onClicked: pill.showExport()
        }

        PillIconButton {
            objectName: "toggleButton"
            Accessible.name: pill.expanded ? "Collapse" : "Expand"
            symbol: pill.vertical ? (pill.expanded ? "chevron.up" : "chevron.down")
                                  : (pill.expanded ? "chevron.left" : "chevron.right")
            symbolSize: 12
            symbolWeight: Font.Medium
            onClicked: pill.toggleExpand()
        }
    }
}
