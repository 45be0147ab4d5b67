import QtQuick
import QtQuick.Layouts
import Pallwyn

// The settings page's storage: the storage root's path with Change and Reveal beside it, and under
// them the failure of the last change of folder, if it failed, or what a change that succeeded left
// behind.
ColumnLayout {
    id: section

    property string storageRootDisplay
    property string storageError
    property string storageNotice

    signal changeRequested()
    signal revealRequested()

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 6
            Text {
                text: qsTranslate("L", "Local Directory")
                font: Theme.font(13)
                color: Theme.primary
            }
            Text {
                objectName: "storagePath"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: section.storageRootDisplay
                font: Theme.font(11.5, Font.Normal, true)
                color: Theme.secondary
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
            }
        }

        Row {
            Layout.alignment: Qt.AlignTop
            spacing: 8
            GhostButton {
                objectName: "changeStorage"
                text: qsTranslate("L", "Change")
                onClicked: section.changeRequested()
            }
            GhostButton {
                objectName: "revealStorage"
                text: qsTranslate("L", "Reveal")
                onClicked: section.revealRequested()
            }
        }
    }

    Text {
        objectName: "storageError"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        visible: section.storageError !== ""
        Layout.topMargin: 6
        Layout.fillWidth: true
        text: section.storageError
        font: Theme.font(11)
        color: Theme.pallwynRecording
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Text {
        objectName: "storageNotice"
        visible: section.storageNotice !== ""
        Layout.topMargin: 6
        Layout.fillWidth: true
        text: section.storageNotice
        font: Theme.font(11)
        color: Theme.secondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
