import QtQuick
import QtQuick.Layouts
import Pallwyn

// The bar at the edge of the expanded recording pill. Horizontal: along the top, the recording dot
// and the time (or the pairing code while a phone pairs) at the left; the microphone picker, the
// session-folder menu, settings, stop and collapse at the right. Vertical: a 38-wide column down
// the left side with the dot, the stacked timer, a rule, the microphone, the folder and stop, and
// collapse at the bottom; it has no settings button and never shows the pairing code. The
// microphone picker is left out while the session records system audio only.
Item {
    id: toolbar

    required property AppState appState
    required property string layoutMode
    // Whether the settings button is shown (horizontal form only).
    property bool hasSettings: false

    signal stop()
    signal collapse()
    signal settings()

    readonly property bool vertical: layoutMode === "vertical"
    readonly property bool offersMicrophone: appState.audioCaptureMode !== "device"
    readonly property CompanionServer companion: appState.companionServer

    implicitWidth: vertical ? 38 : form.implicitWidth + 24
    implicitHeight: vertical ? form.implicitHeight + 12 : 28 + 16

    Loader {
        id: form
        anchors.fill: parent
        sourceComponent: toolbar.vertical ? verticalForm : horizontalForm
    }

    // The forms below reach this file's ids from inside their components, which the lint of Qt 6.4
    // does not follow. Binding them (pragma ComponentBehavior: Bound) would, but Qt 6.4's Loader
    // and a list's footer cannot create a bound component, so that check is off here.
    // qmllint disable unqualified
    Component {
        id: horizontalForm
        Item {
            implicitWidth: row.implicitWidth
            RowLayout {
                id: row
                objectName: "horizontalForm"
                x: 12
                y: 8
                width: parent.width - 24
                height: 28
                spacing: 6

                Row {
                    spacing: 8
                    Layout.alignment: Qt.AlignVCenter
                    RecordingIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        isActive: toolbar.appState.isRecording
                        size: 8
                    }
                    Text {
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: PillRules.statusText(toolbar.companion.hasPendingPairing, toolbar.companion.hasActiveCompanion,
                                                   toolbar.appState.elapsedTimeString,
                                                   toolbar.appState.formatPairCode(toolbar.companion.pairCode))
                        font: Theme.pallwynTimer
                        color: Theme.primary
                    }
                }

                Item { Layout.fillWidth: true }

                Row {
                    spacing: 2
                    Layout.alignment: Qt.AlignVCenter
                    AudioDevicePicker {
                    objectName: "microphonePicker"
                        visible: toolbar.offersMicrophone
                        anchors.verticalCenter: parent.verticalCenter
                        appState: toolbar.appState
                    }
                    SessionFolderDropdown {
                        anchors.verticalCenter: parent.verticalCenter
                        appState: toolbar.appState
                    }
                    PillIconButton {
                        objectName: "settingsButton"
                        visible: toolbar.hasSettings
                        symbol: "gearshape"
                        symbolSize: 12
                        onClicked: toolbar.settings()
                    }
                    StopButton {
                        onClicked: toolbar.stop()
                    }
                    PillIconButton {
                        objectName: "collapseButton"
                        symbol: "chevron.down"
                        symbolSize: 12
                        symbolWeight: Font.Medium
                        onClicked: toolbar.collapse()
                    }
                }
            }
        }
    }

    Component {
        id: verticalForm
        Item {
            implicitHeight: column.implicitHeight
            ColumnLayout {
                id: column
                objectName: "verticalForm"
                x: 4
                y: 6
                width: 30
                height: parent.height - 12
                spacing: 2

                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 8
                    implicitHeight: 4 + 8 + 6
                    RecordingIndicator {
                        y: 4
                        isActive: toolbar.appState.isRecording
                        size: 8
                    }
                }
                VerticalTimerDisplay {
                    Layout.alignment: Qt.AlignHCenter
                    totalSeconds: Math.floor(toolbar.appState.elapsedTime)
                }
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 16
                    implicitHeight: 4 + 1 + 4
                    Rectangle {
                        y: 4
                        width: 16
                        height: 1
                        color: Theme.divider
                    }
                }
                AudioDevicePicker {
                objectName: "microphonePicker"
                    visible: toolbar.offersMicrophone
                    Layout.alignment: Qt.AlignHCenter
                    appState: toolbar.appState
                    compact: true
                }
                SessionFolderDropdown {
                    Layout.alignment: Qt.AlignHCenter
                    appState: toolbar.appState
                    compact: true
                }
                StopButton {
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: toolbar.stop()
                }
                Item { Layout.fillHeight: true }
                PillIconButton {
                    objectName: "verticalCollapseButton"
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "chevron.left"
                    symbolSize: 12
                    symbolWeight: Font.Medium
                    onClicked: toolbar.collapse()
                }
            }
        }
    }
    // qmllint enable unqualified
}
