import QtQuick
import Pallwyn

// A plain one-line text field in the sheet's chrome: the typed text at 13.5 in the primary colour,
// the hint in the tertiary colour while it is empty. Return does nothing of its own; Tab and
// Shift+Tab move between the sheet's fields.
FieldChrome {
    id: field

    property string text
    property string hint

    // Every edit, with the whole new text.
    signal edited(string text)

    // A tap anywhere in the field's box, its padding too, puts the caret in it.
    onTapped: input.forceActiveFocus()

    TextInput {
        id: input
        objectName: "input"
        anchors.fill: parent
        text: field.text
        font: Theme.font(13.5)
        color: Theme.primary
        selectionColor: Theme.withOpacity(Theme.primary, 0.25)
        selectedTextColor: color
        selectByMouse: true
        activeFocusOnTab: true
        clip: true
        onTextEdited: field.edited(text)
    }

    Text {
        objectName: "hint"
        anchors.fill: parent
        visible: input.text === ""
        text: field.hint
        font: input.font
        color: Theme.tertiary
        elide: Text.ElideRight
    }
}
