import QtQuick
import Pallwyn

// One row of the transcript, drawn by the block view of its kind, with the list's 6 points of
// spacing above it. A row that shows nothing (a delivered photo) takes no space at all, its spacing
// included, so the blocks around it stand as far apart as any two others.
Item {
    id: row

    required property int index
    required property int rowKind
    required property string text
    required property bool fromDevice
    required property string agent
    required property string timeText
    required property string markerText

    // The block view drawn, none for a row that shows nothing.
    readonly property alias item: blockView.item
    readonly property real spacingAbove: 6

    implicitHeight: blockView.item ? row.spacingAbove + blockView.height : 0

    Loader {
        id: blockView
        y: row.spacingAbove
        width: row.width
        sourceComponent: {
            switch (row.rowKind) {
            case TranscriptModel.Transcription: return transcription
            case TranscriptModel.UserNote: return userNote
            case TranscriptModel.AgentNote: return agentNote
            case TranscriptModel.Marker: return marker
            default: return null
            }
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
    // qmllint enable unqualified
}
