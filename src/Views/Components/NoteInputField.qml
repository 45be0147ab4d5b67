import QtQuick
import Pallwyn

// The note input of the expanded pill's note bar: Return submits, Shift+Return and the keypad's
// Enter break the line, and Ctrl+V (or Shift+Insert) with an image or an image file on the
// clipboard runs pasteImage instead of inserting anything; with text only, the text is pasted.
// It takes the keyboard focus only when clicked. textHeight is the text's own height (its inset
// of 1 above and below left out), at least lineHeight.
//
//   NoteInputField {
//       height: Math.min(4 * 17, Math.max(17, textHeight))
//       textHeight: 20; lineHeight: 17
//       placeholder: qsTranslate("L", "Type a note...")
//       onSubmit: bar.submitNote()
//       onPasteImage: appState.pasteImage()
//   }
NoteTextArea {
    verticalInset: 1
    heightAllowance: 0
    keyField: NoteKeyRules.ExpandedField
}
