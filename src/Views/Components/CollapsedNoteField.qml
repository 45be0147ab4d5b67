import QtQuick
import Pallwyn

// The note input of the collapsed recording pill: Return submits, Shift+Return breaks the line,
// the cancel command (Ctrl+period) runs cancel, and with autoFocus it takes the keyboard focus
// once it is shown. Ctrl+V pastes text as any editor does. textHeight is the text's height plus
// 4 (its inset of 2 above and below), at least lineHeight.
//
//   CollapsedNoteField {
//       id: noteField
//       height: Math.min(4 * 18, textHeight)
//       textHeight: 18; lineHeight: 18
//       placeholder: qsTranslate("L", "Type a note...")
//       autoFocus: true
//       onSubmit: pill.submitNote()
//       onCancel: pill.dismissInput()
//   }
NoteTextArea {
    id: field

    property bool autoFocus: false

    verticalInset: 2
    heightAllowance: 4
    keyField: NoteKeyRules.CollapsedField

    // Focus is taken on the next turn of the event loop, when the field is in its window.
    Component.onCompleted: if (autoFocus) focusRequest.start()

    Timer {
        id: focusRequest
        interval: 0
        onTriggered: {
            if (field.Window.window)
                field.editor.forceActiveFocus()
        }
    }
}
