pragma ComponentBehavior: Bound
import QtQuick
import Pallwyn

// A row of small circles, one marked: the steps of onboarding and the feature cards. They take no
// clicks.
Row {
    id: dots

    property int count: 3
    property int current: 0
    property real dotSize: 5
    property real currentOpacity: 1
    property real otherOpacity: 0.2

    spacing: 6

    Repeater {
        model: dots.count
        Rectangle {
            required property int index
            width: dots.dotSize
            height: dots.dotSize
            radius: dots.dotSize / 2
            color: Theme.withOpacity(Theme.primary, index === dots.current ? dots.currentOpacity : dots.otherOpacity)
        }
    }
}
