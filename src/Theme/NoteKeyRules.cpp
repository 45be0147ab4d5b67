#include "Theme/NoteKeyRules.h"

NoteKeyRules::Action NoteKeyRules::actionFor(int key, int modifiers, Field field)
{
    // The keypad flag says where a key sits, not what the user holds.
    const Qt::KeyboardModifiers held = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const bool fromKeypad = Qt::KeyboardModifiers(modifiers) & Qt::KeypadModifier;

    if (key == Qt::Key_Return && !fromKeypad)
        return held & Qt::ShiftModifier ? LineBreak : Submit;
    if (key == Qt::Key_Enter || key == Qt::Key_Return)
        return LineBreak;
    if (field == CollapsedField && key == Qt::Key_Period && held == Qt::ControlModifier)
        return Cancel;
    if (field == ExpandedField) {
        if (key == Qt::Key_V && held == Qt::ControlModifier)
            return Paste;
        if (key == Qt::Key_Insert && held == Qt::ShiftModifier)
            return Paste;
    }
    return Editor;
}
