import QtQuick
import Pallwyn

// The elapsed time of the narrow vertical pill: the number over its unit ("42" over "SEC",
// "3" over "MIN", "1.5" over "HR"). The unit is the label's translation shown in upper case.
//
//   VerticalTimerDisplay { totalSeconds: Math.floor(appState.elapsedTime) }
Column {
    id: display

    property int totalSeconds: 0

    spacing: 1

    Text {
        objectName: "timerValue"
        anchors.horizontalCenter: parent.horizontalCenter
        text: TimerFormat.value(display.totalSeconds)
        font: Theme.font(13, Font.DemiBold, true)
        color: Theme.primary
    }

    Text {
        objectName: "timerUnit"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTranslate("L", TimerFormat.unitLabel(display.totalSeconds)).toUpperCase()
        font: Theme.font(7, Font.Medium)
        color: Theme.tertiary
    }
}
