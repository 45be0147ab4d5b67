pragma ComponentBehavior: Bound
import QtQuick
import Pallwyn

// A row of equally wide segments, one a value, in a rounded track; the current value's segment is
// lifted and its label bold. A click picks the segment's value, also the current one.
//
// segments is a list of maps of "value" and "label"; labels are keys looked up here unless
// translateLabels is false (names shown as they are).
//
//   SegmentedControl {
//       segments: SettingsRules.layoutSegments()
//       current: appState.layoutMode
//       onPicked: value => appState.layoutMode = value
//   }
Rectangle {
    id: control

    property var segments: []
    property var current
    property bool translateLabels: true
    property real fontSize: 12
    property real verticalPadding: 6

    signal picked(var value)

    implicitHeight: segmentRow.implicitHeight + 6
    radius: 9
    color: Theme.subtleFill
    border.width: 1
    border.color: Theme.divider

    Row {
        id: segmentRow
        x: 3
        y: 3
        width: control.width - 6

        Repeater {
            model: control.segments

            KeylessButton {
                id: segment

                required property var modelData
                readonly property bool isCurrent: modelData.value === control.current

                objectName: "segment_" + modelData.value
                Accessible.name: control.translateLabels ? qsTranslate("L", segment.modelData.label) : segment.modelData.label
                width: segmentRow.width / Math.max(1, control.segments.length)
                implicitHeight: implicitContentHeight + 2 * control.verticalPadding
                padding: 0
                onClicked: control.picked(segment.modelData.value)

                background: Rectangle {
                    radius: 7
                    color: segment.isCurrent ? Theme.withOpacity(Theme.contrast, 0.06) : "transparent"
                }

                contentItem: Text {
                    text: control.translateLabels ? qsTranslate("L", segment.modelData.label) : segment.modelData.label
                    font: Theme.font(control.fontSize, segment.isCurrent ? Font.DemiBold : Font.Normal)
                    color: segment.isCurrent ? Theme.primary : Theme.secondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
