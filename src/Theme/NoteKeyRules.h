#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// What a key press does in the note fields, before the text editor's own handling:
// - Return without Shift submits, whatever else is held (Ctrl, Alt, Meta);
// - Shift+Return and the keypad's Enter break the line (with a plain "\n");
// - Ctrl+period is the cancel command of the collapsed field (Escape never reaches a field: the
//   application's own key handling takes it first);
// - in the expanded field, exactly Ctrl+V, and Shift+Insert, paste through the image check.
// Every other key is the editor's.
class NoteKeyRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Action { Editor, Submit, LineBreak, Cancel, Paste };
    Q_ENUM(Action)

    enum Field { CollapsedField, ExpandedField };
    Q_ENUM(Field)

    Q_INVOKABLE static Action actionFor(int key, int modifiers, Field field);
};
