import QtQuick
import Pallwyn

// The unconfirmed speech under the transcript's rows: the microphone's line at 0.4 of the primary
// colour, then the computer audio's line at 0.3 behind a faint speaker; each only while its text is
// not empty (spaces count). 12 below, as the list's bottom padding. Laid out by bindings, so that
// its height is right as soon as a text changes and the list can scroll down to it at once.
Item {
    id: lines

    property string micText
    property string deviceText
    property real spacingAbove: 0

    readonly property bool hasMic: micText !== ""
    readonly property bool hasDevice: deviceText !== ""
    // The bottom of the lowest line shown, above the list's bottom padding.
    readonly property real linesBottom: (hasMic || hasDevice ? spacingAbove : 0) + (hasMic ? mic.height : 0)
                                        + (hasMic && hasDevice ? 6 : 0) + (hasDevice ? device.height : 0)

    implicitHeight: linesBottom + 12

    Text {
        id: mic
        objectName: "partialMic"
        visible: lines.hasMic
        x: 16
        y: lines.spacingAbove
        width: lines.width - 32
        text: lines.micText
        font: Theme.pallwynStreamBody
        color: Theme.withOpacity(Theme.primary, 0.4)
        wrapMode: Text.Wrap
    }

    Item {
        id: device
        objectName: "partialDevice"
        visible: lines.hasDevice
        y: lines.spacingAbove + (lines.hasMic ? mic.height + 6 : 0)
        width: lines.width
        height: Math.max(deviceBody.height, 3 + speaker.height)
        SymbolIcon {
            id: speaker
            x: 16
            y: 3
            name: "speaker.wave.2"
            size: 11
            color: Theme.withOpacity(Theme.primary, 0.3)
        }
        Text {
            id: deviceBody
            x: speaker.x + speaker.width + 4
            width: parent.width - x - 16
            text: lines.deviceText
            font: Theme.pallwynStreamBody
            color: Theme.withOpacity(Theme.primary, 0.3)
            wrapMode: Text.Wrap
        }
    }
}
