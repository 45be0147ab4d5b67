import QtQuick
import Pallwyn

// The panel's root view, standing in for the pill's pages until they arrive: it names the page the
// application state calls for and reports that page's size class to the panel controller. Its
// interface is the one the panel controller hosts: the application state, and one signal for each
// of the controller's actions.
Item {
    id: root

    required property QtObject appState

    signal toggleExpand()
    signal showSettings()
    signal hideSettings()
    signal showExport()
    signal hideExport()
    signal resize(int size)
    signal close()
    signal inputModeChanged(bool inputMode)

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 38

    StandInRootPage {
        id: page
        appState: root.appState
        onSizeReported: size => root.resize(size)
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: page.page
        color: "#9a9a9a"
        font.pixelSize: 11
    }
}
