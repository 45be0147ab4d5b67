#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QMenu;
class QQuickItem;

// The usual right-click menu of a text field, for a Qt Quick TextEdit (which has none of its own):
// Undo, Redo, Cut, Copy, Paste, Delete and Select All, each enabled as it applies to the editor at
// the moment the menu opens, in a popup window of its own, so it shows whole beside the smallest
// field. Paste is the field's to carry out (pasteChosen): it pastes as its own Ctrl+V does.
// Main thread only; needs a QApplication, for the menu.
//
//   TextContextMenu {
//       id: contextMenu
//       editor: edit
//       onPasteChosen: field.pasteAsTheKeysDo()
//   }
//   TapHandler { acceptedButtons: Qt.RightButton; onTapped: contextMenu.popup(false) }
class TextContextMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    // The entries, in the menu's order; a separator stands before Cut and before Select All.
    enum Entry { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };
    Q_ENUM(Entry)

    // What the entries depend on, as the editor has it when the menu opens.
    struct EditorState
    {
        bool readOnly = false;
        bool canUndo = false;
        bool canRedo = false;
        // The editor's own paste would insert something (text on the clipboard).
        bool canPaste = false;
        qsizetype textLength = 0;
        qsizetype selectionLength = 0;
    };

    explicit TextContextMenu(QObject *parent = nullptr);
    ~TextContextMenu() override;

    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);

    // imageToPaste: the field's paste would take an image from the clipboard, so Paste applies
    // even without text there.
    static bool isEnabled(Entry entry, const EditorState &state, bool imageToPaste);

    // Opens the menu at the pointer for the editor as it is now. A menu still open is replaced.
    Q_INVOKABLE void popup(bool imageToPaste);

signals:
    void editorChanged();
    // Paste was chosen; the field pastes.
    void pasteChosen();

private:
    EditorState editorState() const;
    void choose(Entry entry);

    QPointer<QQuickItem> m_editor;
    std::unique_ptr<QMenu> m_menu;
};
