import QtQuick
import QtQuick.Layouts
import Pallwyn

// The page while a session records and the pill is expanded: the toolbar, the error banner, the
// live transcript (or "No active session") and, while recording, the note bar. Horizontal: the
// toolbar runs along the top; vertical: down the left side. The page draws no background; the
// panel's shows through.
Item {
    id: page

    required property AppState appState
    required property string layoutMode
    // Whether the toolbar offers the settings button.
    property bool hasSettings: false

    signal collapse()
    signal settings()

    readonly property bool vertical: layoutMode === "vertical"

    // The transcript's state lives as long as the page.
    StreamViewModel {
        id: streamModel
        appState: page.appState
    }

    implicitWidth: vertical ? 500 : 380
    implicitHeight: vertical ? 360 : 440

    GridLayout {
        anchors.fill: parent
        flow: page.vertical ? GridLayout.LeftToRight : GridLayout.TopToBottom
        rows: page.vertical ? 1 : -1
        columns: page.vertical ? -1 : 1
        rowSpacing: 0
        columnSpacing: 0

        PillToolbar {
            appState: page.appState
            layoutMode: page.layoutMode
            hasSettings: page.hasSettings
            Layout.fillWidth: !page.vertical
            Layout.fillHeight: page.vertical
            onStop: page.appState.stopSession()
            onCollapse: page.collapse()
            onSettings: page.settings()
        }

        Rectangle {
            objectName: "toolbarDivider"
            Layout.fillWidth: !page.vertical
            Layout.fillHeight: page.vertical
            implicitWidth: 1
            implicitHeight: 1
            color: Theme.divider
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ErrorBanner {
                Layout.fillWidth: true
                text: page.appState.sessionError
            }

            Loader {
                objectName: "body"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: PillRules.expandedShowsStream(page.appState.isRecording, streamModel.eventCount)
                                 ? stream : emptyState
            }

            Rectangle {
                visible: page.appState.isRecording
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.divider
            }

            InputBar {
                visible: page.appState.isRecording
                Layout.fillWidth: true
                appState: page.appState
            }
        }
    }

    // The forms below reach this file's ids from inside their components, which the lint of Qt 6.4
    // does not follow. Binding them (pragma ComponentBehavior: Bound) would, but Qt 6.4's Loader
    // and a list's footer cannot create a bound component, so that check is off here.
    // qmllint disable unqualified
    Component {
        id: stream
        StreamView {
            model: streamModel
        }
    }

    Component {
        id: emptyState
        Item {
            Text {
                objectName: "emptyState"
                anchors.centerIn: parent
                text: qsTranslate("L", "No active session")
                font: Theme.pallwynBody
                color: Theme.tertiary
            }
        }
    }
    // qmllint enable unqualified
}
