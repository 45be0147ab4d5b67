import QtQuick
import Pallwyn

// One row of the transcript, drawn by the block view of its kind.
Loader {
    id: row

    required property int index
    required property int rowKind
    required property string text
    required property bool fromDevice
    required property string agent
    required property string timeText
    required property string markerText

    sourceComponent: {
        switch (rowKind) {
        case TranscriptModel.Transcription: return transcription
        case TranscriptModel.UserNote: return userNote
        case TranscriptModel.AgentNote: return agentNote
        case TranscriptModel.Marker: return marker
        default: return empty
        }
    }

    // The forms below reach this file's ids from inside their components, which the lint of Qt 6.4
    // does not follow. Binding them (pragma ComponentBehavior: Bound) would, but Qt 6.4's Loader
    // and a list's footer cannot create a bound component, so that check is off here.
    // qmllint disable unqualified
    Component {
        id: transcription
        TranscriptionBlockView {
            width: row.width
            text: row.text
            fromDevice: row.fromDevice
        }
    }
    Component {
        id: userNote
        UserNoteBlockView {
            width: row.width
            text: row.text
            timestamp: row.timeText
        }
    }
    Component {
        id: agentNote
        AgentNoteBlockView {
            width: row.width
            text: row.text
            agent: row.agent
            timestamp: row.timeText
        }
    }
    Component {
        id: marker
        ScreenshotMarkerView {
            width: row.width
            text: row.markerText
        }
    }
    Component {
        id: empty
        Item {}
    }
    // qmllint enable unqualified
}
