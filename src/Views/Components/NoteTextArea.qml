import QtQuick
import Pallwyn

// The multi-line plain-text editor both note fields are made of (use CollapsedNoteField or
// NoteInputField, which set it up). Lines wrap at the field's width; text taller than the field
// scrolls inside it without scroll bars. The keys follow NoteKeyRules. A right click opens the
// usual menu of a text field, whose Paste pastes as Ctrl+V does in this field.
//
// The owner keeps the note in text (the field writes every edit into it, and the owner may set it,
// for example to "" after a submission) and sizes the field from textHeight: the height the text
// needs, written on the next turn of the event loop after every change of the text, never below
// lineHeight. Until the text first changes, textHeight keeps the value the owner started it with.
Flickable {
    id: field

    property alias text: edit.text
    property real textHeight: lineHeight
    property string placeholder
    property real lineHeight: 17
    // Space above and below the text inside the field.
    property real verticalInset: 1
    // Added to the text's own height in textHeight.
    property real heightAllowance: 0
    property int keyField: NoteKeyRules.ExpandedField
    // The editor, for focus and tests.
    readonly property alias editor: edit

    // Return without Shift.
    signal submit()
    // The cancel command (Ctrl+period), collapsed field only.
    signal cancel()
    // A paste while the clipboard holds an image, expanded field only; nothing is inserted.
    signal pasteImage()

    function recalcHeight() {
        field.textHeight = Math.max(edit.contentHeight + field.heightAllowance, field.lineHeight)
    }

    function breakLine() {
        edit.remove(edit.selectionStart, edit.selectionEnd)
        edit.insert(edit.cursorPosition, "\n")
    }

    // Scrolls the text so that the caret's line is inside the field, never past the text's ends.
    function showCaret() {
        const top = edit.cursorRectangle.y - field.verticalInset
        const bottom = edit.cursorRectangle.y + edit.cursorRectangle.height + field.verticalInset
        let y = field.contentY
        if (bottom > y + field.height)
            y = bottom - field.height
        if (top < y)
            y = top
        field.contentY = Math.max(0, Math.min(y, field.contentHeight - field.height))
    }

    function paste() {
        if (SystemClipboard.hasImage())
            field.pasteImage()
        else
            edit.paste()
    }

    // Whether Ctrl+V in this field takes an image from the clipboard, or is the editor's own paste.
    readonly property bool pastesImages: NoteKeyRules.actionFor(Qt.Key_V, Qt.ControlModifier, field.keyField) === NoteKeyRules.Paste

    function pasteAsTheKeysDo() {
        if (field.pastesImages)
            field.paste()
        else
            edit.paste()
    }

    onHeightChanged: showCaret()

    // Found by what it asks for, as a screen reader reads it.
    Accessible.role: Accessible.EditableText
    Accessible.name: field.placeholder

    clip: true
    contentWidth: width
    contentHeight: edit.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    TextEdit {
        id: edit

        width: field.width
        topPadding: field.verticalInset
        bottomPadding: field.verticalInset
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        font: Theme.font(13)
        selectionColor: Theme.withOpacity(Theme.primary, 0.25)
        selectedTextColor: color

        // The editor's own caret takes the typed text's colour; the field draws its own (below).
        cursorDelegate: Item {}

        // The typed text keeps the colour of the theme the field was made in.
        Component.onCompleted: color = Theme.primary

        onTextChanged: heightMeasure.restart()

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: {
                edit.forceActiveFocus()
                contextMenu.popup(field.pastesImages && SystemClipboard.hasImage())
            }
        }

        onCursorRectangleChanged: {
            blink.restart()
            blink.shown = true
            field.showCaret()
        }

        Keys.onPressed: event => {
            switch (NoteKeyRules.actionFor(event.key, event.modifiers, field.keyField)) {
            case NoteKeyRules.Submit:
                field.submit()
                break
            case NoteKeyRules.LineBreak:
                field.breakLine()
                break
            case NoteKeyRules.Cancel:
                field.cancel()
                break
            case NoteKeyRules.Paste:
                field.paste()
                break
            default:
                return
            }
            event.accepted = true
        }
    }

    TextContextMenu {
        id: contextMenu
        objectName: "contextMenu"
        editor: edit
        onPasteChosen: field.pasteAsTheKeysDo()
    }

    // The caret, in the primary colour of the theme now, so that it shows in both themes.
    Rectangle {
        id: caret
        objectName: "caret"
        x: edit.cursorRectangle.x
        y: edit.cursorRectangle.y
        width: 1
        height: edit.cursorRectangle.height
        color: Theme.primary
        visible: edit.cursorVisible && blink.shown

        Timer {
            id: blink
            property bool shown: true
            running: edit.cursorVisible
            repeat: true
            interval: 500
            onRunningChanged: shown = true
            onTriggered: shown = !shown
        }
    }

    // The height is written on the next turn of the event loop, once the text is laid out.
    Timer {
        id: heightMeasure
        interval: 0
        onTriggered: field.recalcHeight()
    }

    Text {
        objectName: "placeholder"
        y: field.verticalInset
        width: field.width
        text: field.placeholder
        visible: edit.text === "" && text !== ""
        font: edit.font
        color: Theme.tertiary
        wrapMode: Text.Wrap
    }
}
