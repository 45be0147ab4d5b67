import QtQuick
import Pallwyn

// The dot that shows that a session records: red with a faint red glow while active, the
// tertiary grey without glow otherwise. The glow reaches 5 beyond the dot on every side and
// does not count in the indicator's size, which stays size by size.
//
//   RecordingIndicator { isActive: appState.isRecording; size: 8 }
Item {
    id: indicator

    property bool isActive: false
    property real size: 8

    implicitWidth: size
    implicitHeight: size

    BlurredShape {
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        shapeWidth: indicator.size + 10
        shapeHeight: indicator.size + 10
        cornerRadius: shapeWidth / 2
        blurRadius: 5
        color: Theme.pallwynRecording
        opacity: indicator.isActive ? 0.2 : 0
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: indicator.isActive ? Theme.pallwynRecording : Theme.tertiary
    }
}
