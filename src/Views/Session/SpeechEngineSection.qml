import QtQuick
import QtQuick.Layouts
import Pallwyn

// The settings page's speech engine: the engine's name, the model's short name and the caption on
// the left, the model's status (and Retry after a failure) on the right; under them the progress
// bar while the model loads and the error text after a failure.
ColumnLayout {
    id: section

    property string selectedModel
    property bool isModelLoaded
    property bool isModelLoading
    property real modelLoadingProgress
    property string modelError

    readonly property int status: SettingsRules.modelStatus(isModelLoaded, isModelLoading, modelError)
    // The desktop's standard orange has no name here: the usual one of each appearance.
    readonly property color systemOrange: Theme.isDark ? "#FF9F0A" : "#FF9500"
    // In the order of SettingsRules.ModelStatus: ready, loading, error, not loaded.
    readonly property color statusColor: [Theme.pallwynGreen, systemOrange, Theme.pallwynRecording, Theme.tertiary][status]

    // Retry: the application state loads the model again.
    signal retryRequested()

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 6
            Text {
                text: "Hushengine"
                font: Theme.font(13)
                color: Theme.primary
            }
            Text {
                objectName: "modelName"
                text: SettingsRules.shortModelName(section.selectedModel)
                font: Theme.font(11.5, Font.Normal, true)
                color: Theme.secondary
                textFormat: Text.PlainText
            }
            Text {
                text: qsTranslate("L", "Best model for this Mac")
                font: Theme.font(10.5)
                color: Theme.tertiary
            }
        }

        // A layout column grows no wider than its widest text: the space between is this filler's.
        Item { Layout.fillWidth: true }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Row {
                Layout.alignment: Qt.AlignRight
                spacing: 5
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 5
                    height: 5
                    radius: 2.5
                    color: section.statusColor
                }
                Text {
                    objectName: "modelStatus"
                    text: qsTranslate("L", SettingsRules.modelStatusLabel(section.status))
                    font: Theme.font(12, Font.Medium)
                    color: section.statusColor
                }
            }
            GhostButton {
                objectName: "retryButton"
                Layout.alignment: Qt.AlignRight
                visible: section.modelError !== ""
                text: qsTranslate("L", "Retry")
                onClicked: section.retryRequested()
            }
        }
    }

    Rectangle {
        objectName: "modelProgress"
        visible: section.isModelLoading
        Layout.topMargin: 8
        Layout.fillWidth: true
        implicitHeight: 4
        radius: 2
        color: Theme.withOpacity(Theme.contrast, 0.1)
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, section.modelLoadingProgress))
            height: parent.height
            radius: 2
            color: section.systemOrange
        }
    }

    Text {
        objectName: "modelError"
        visible: section.modelError !== ""
        Layout.topMargin: 6
        Layout.fillWidth: true
        text: section.modelError
        font: Theme.font(11)
        color: Theme.pallwynRecording
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
