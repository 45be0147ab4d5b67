pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Pallwyn

// The export page: every finished session under the storage root by topic, ticked to be copied to
// the clipboard as one text or saved into a folder. Its state is made anew each time it shows.
Item {
    id: page

    // Given by the root view as to every page; the export page reads nothing of it.
    required property AppState appState
    readonly property alias exportModel: exportState

    // The close button: the root view leaves the page.
    signal dismissed()

    implicitWidth: 380

    ExportModel {
        id: exportState
        environment: PageEnvironment
        Component.onCompleted: loadTopics()
    }

    PageFrame {
        anchors.fill: parent
        title: qsTranslate("L", "Share with your AI")
        onCloseRequested: page.dismissed()
        model: exportState
        // The list ends with 20 of space of its own.
        rowsTrailingSpace: 20

        // The list's header, with 12 of space under it before the first topic.
        Item {
            width: parent.width
            implicitHeight: header.implicitHeight + 12
            RowLayout {
                id: header
                width: parent.width
                spacing: 8
                SectionLabel { text: qsTranslate("L", "SESSIONS") }
                Item { Layout.fillWidth: true }
                PlainTextButton {
                    objectName: "selectAll"
                    text: qsTranslate("L", "Select All")
                    onClicked: exportState.setAll(true)
                }
                Text {
                    text: "·"
                    font: Theme.font(11)
                    color: Theme.tertiary
                }
                PlainTextButton {
                    objectName: "deselectAll"
                    text: qsTranslate("L", "Deselect All")
                    onClicked: exportState.setAll(false)
                }
            }
        }

        delegate: ExportRow {
            exportModel: exportState
        }

        footer: ExportFooter {
            width: parent ? parent.width : 380
            exportModel: exportState
        }
    }
}
