import QtQuick
import Pallwyn

// A paragraph of confirmed speech: the text at 0.9 of the primary colour from the microphone, or
// at 0.7 behind a small speaker from the computer's own audio; 5 between its lines.
Item {
    id: block

    property string text
    property bool fromDevice: false

    implicitHeight: 3 + Math.max(body.height, fromDevice ? 3 + speaker.height : 0) + 3

    SymbolIcon {
        id: speaker
        objectName: "speaker"
        visible: block.fromDevice
        x: 16
        y: 3 + 3
        name: "speaker.wave.2"
        size: 11
        color: Theme.withOpacity(Theme.primary, 0.5)
    }

    SpacedText {
        id: body
        objectName: "body"
        x: block.fromDevice ? 16 + speaker.width + 4 : 16
        y: 3
        width: block.width - x - 16
        text: block.text
        font: Theme.pallwynStreamBody
        color: Theme.withOpacity(Theme.primary, block.fromDevice ? 0.7 : 0.9)
        lineSpacing: 5
    }
}
