import QtQuick
import QtQuick.Layouts
import Pallwyn

// The export page's footer: how many sessions are ticked, and Copy and Save. Above them, after a
// Save that could not do everything, a line that says what it left as it was or could not save.
ColumnLayout {
    id: footer

    required property ExportModel exportModel

    spacing: 0

    // Copy's label: its text, the spinner while the clipboard is written, then the check mark;
    // the two marks in a frame 40 wide.
    component CopyLabel: Item {
        id: label
        property string text
        property font font
        property bool isCopying
        property bool isCopyDone
        readonly property bool showsMark: isCopying || isCopyDone

        implicitWidth: showsMark ? 40 : copyText.implicitWidth
        implicitHeight: copyText.implicitHeight

        Text {
            id: copyText
            anchors.centerIn: parent
            visible: !label.showsMark
            text: label.text
            font: label.font
            color: Theme.secondary
        }
        ActivitySpinner {
            anchors.centerIn: parent
            visible: label.isCopying
            size: 12
            color: Theme.secondary
        }
        SymbolIcon {
            anchors.centerIn: parent
            visible: label.isCopyDone
            name: "checkmark"
            size: 12
            weight: Font.DemiBold
            color: Theme.secondary
        }
    }

    Text {
        objectName: "saveNotice"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.topMargin: 8
        text: footer.exportModel.saveNotice
        font: Theme.font(11)
        color: Theme.secondary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.topMargin: 8
        Layout.bottomMargin: 12
        spacing: 8

        Text {
            objectName: "selectedCount"
            Layout.fillWidth: true
            text: footer.exportModel.selectedCountText
            font: Theme.font(12)
            color: Theme.tertiary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        GhostButton {
            id: copyButton
            objectName: "copyButton"
            text: qsTranslate("L", "Copy")
            enabled: footer.exportModel.canCopy
            opacity: enabled ? 1 : 0.4
            onClicked: footer.exportModel.performCopy()
            contentItem: CopyLabel {
                text: copyButton.text
                font: copyButton.font
                isCopying: footer.exportModel.isCopying
                isCopyDone: footer.exportModel.isCopyDone
            }
        }

        GhostButton {
            objectName: "saveButton"
            text: qsTranslate("L", "Save")
            enabled: footer.exportModel.canSave
            opacity: enabled ? 1 : 0.4
            onClicked: footer.exportModel.exportToFolder()
        }
    }
}
