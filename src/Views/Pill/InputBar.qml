import QtQuick
import Pallwyn

// The expanded pill's note bar: the note field (17 to 68 high as its text grows, Return sends,
// an image pasted goes into the session) and a screenshot button. The typed note and its height
// live as long as the bar: a collapse or a stop drops them.
Item {
    id: bar

    required property AppState appState

    property string noteText: ""
    property real textHeight: 20
    readonly property real lineHeight: PillRules.inputBarLineHeight

    implicitHeight: Math.max(field.height, 32) + 16

    // Sends the trimmed note and empties the field; a blank note sends nothing and stays.
    function submitNote() {
        const note = PillRules.trimmedNote(noteText)
        if (note === "")
            return
        appState.insertNote(note)
        noteText = ""
    }

    NoteInputField {
        id: field
        objectName: "noteField"
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: bar.width - 24 - screenshot.width
        height: PillRules.inputBarFieldHeight(bar.textHeight)
        lineHeight: bar.lineHeight
        textHeight: bar.textHeight
        placeholder: qsTranslate("L", "Type a note...")
        text: bar.noteText
        onTextChanged: bar.noteText = text
        onTextHeightChanged: bar.textHeight = textHeight
        onSubmit: bar.submitNote()
        onPasteImage: bar.appState.pasteImage()
    }

    HoverButton {
        id: screenshot
        objectName: "screenshotButton"
        Accessible.name: "Screenshot"
        x: bar.width - 12 - width
        anchors.verticalCenter: parent.verticalCenter
        cornerRadius: 7
        size: 32
        onClicked: bar.appState.captureFullScreenshot()
        ScreenshotIcon {
            success: bar.appState.screenshotSuccess
            checkSize: 14
            scissorsSize: 16
            scissorsColor: Theme.tertiary
        }
    }
}
