import QtQuick
import Pallwyn

// The label of the pills' screenshot buttons: a check mark while the last screenshot is fresh
// (the application state keeps the flag 1.5 s), else the scissors.
//
//   ScreenshotIcon { success: appState.screenshotSuccess; checkSize: 13; scissorsSize: 14 }
Item {
    id: icon

    property bool success: false
    property real checkSize: 13
    property real scissorsSize: 14
    property color scissorsColor: Theme.secondary

    implicitWidth: success ? checkSize : scissorsSize
    implicitHeight: implicitWidth

    SymbolIcon {
        objectName: "checkmark"
        anchors.centerIn: parent
        visible: icon.success
        name: "checkmark"
        size: icon.checkSize
        weight: Font.DemiBold
        color: Theme.withOpacity(Theme.secondary, 0.8)
    }

    LucideIcon {
        objectName: "scissors"
        anchors.centerIn: parent
        visible: !icon.success
        name: "square-scissors"
        size: icon.scissorsSize
        color: icon.scissorsColor
    }
}
