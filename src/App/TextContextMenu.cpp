#include "App/TextContextMenu.h"

#include <QCoreApplication>
#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QQuickItem>

namespace {

struct EntryText
{
    TextContextMenu::Entry entry;
    const char *label;
    QKeySequence::StandardKey key;
    // The editor's method that carries the entry out, where one without arguments does.
    const char *editorMethod;
};

// The labels and the keys shown beside them, as a text field's menu shows them; in the order of
// the entries.
constexpr EntryText entryTexts[] = {
    {TextContextMenu::Undo, QT_TRANSLATE_NOOP("L", "Undo"), QKeySequence::Undo, "undo"},
    {TextContextMenu::Redo, QT_TRANSLATE_NOOP("L", "Redo"), QKeySequence::Redo, "redo"},
    {TextContextMenu::Cut, QT_TRANSLATE_NOOP("L", "Cut"), QKeySequence::Cut, "cut"},
    {TextContextMenu::Copy, QT_TRANSLATE_NOOP("L", "Copy"), QKeySequence::Copy, "copy"},
    {TextContextMenu::Paste, QT_TRANSLATE_NOOP("L", "Paste"), QKeySequence::Paste, nullptr},
    {TextContextMenu::Delete, QT_TRANSLATE_NOOP("L", "Delete"), QKeySequence::UnknownKey, nullptr},
    {TextContextMenu::SelectAll, QT_TRANSLATE_NOOP("L", "Select All"), QKeySequence::SelectAll, "selectAll"},
};

} // namespace

TextContextMenu::TextContextMenu(QObject *parent) : QObject(parent) {}

TextContextMenu::~TextContextMenu() = default;

void TextContextMenu::setEditor(QQuickItem *editor)
{
    if (m_editor == editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

bool TextContextMenu::isEnabled(Entry entry, const EditorState &state, bool imageToPaste)
{
    const bool editable = !state.readOnly;
    const bool selection = state.selectionLength > 0;
    switch (entry) {
    case Undo:
        return editable && state.canUndo;
    case Redo:
        return editable && state.canRedo;
    case Cut:
    case Delete:
        return editable && selection;
    case Copy:
        return selection;
    case Paste:
        return editable && (state.canPaste || imageToPaste);
    case SelectAll:
        return state.textLength > 0 && state.selectionLength < state.textLength;
    }
    return false;
}

TextContextMenu::EditorState TextContextMenu::editorState() const
{
    EditorState state;
    state.readOnly = m_editor->property("readOnly").toBool();
    state.canUndo = m_editor->property("canUndo").toBool();
    state.canRedo = m_editor->property("canRedo").toBool();
    state.canPaste = m_editor->property("canPaste").toBool();
    state.textLength = m_editor->property("length").toInt();
    state.selectionLength = m_editor->property("selectedText").toString().size();
    return state;
}

void TextContextMenu::popup(bool imageToPaste)
{
    if (!m_editor)
        return;
    const EditorState state = editorState();
    m_menu = std::make_unique<QMenu>();
    for (const EntryText &text : entryTexts) {
        if (text.entry == Cut || text.entry == SelectAll)
            m_menu->addSeparator();
        QString label = QCoreApplication::translate("L", text.label);
        if (text.key != QKeySequence::UnknownKey)
            label += QLatin1Char('\t') + QKeySequence(text.key).toString(QKeySequence::NativeText);
        QAction *action = m_menu->addAction(label);
        action->setEnabled(isEnabled(text.entry, state, imageToPaste));
        const Entry entry = text.entry;
        connect(action, &QAction::triggered, this, [this, entry] { choose(entry); });
    }
    m_menu->popup(QCursor::pos());
}

void TextContextMenu::choose(Entry entry)
{
    const EntryText &text = entryTexts[entry];
    if (!m_editor)
        return;
    if (text.editorMethod)
        QMetaObject::invokeMethod(m_editor, text.editorMethod);
    else if (entry == Delete)
        QMetaObject::invokeMethod(m_editor, "remove", Q_ARG(int, m_editor->property("selectionStart").toInt()),
                                  Q_ARG(int, m_editor->property("selectionEnd").toInt()));
    else
        emit pasteChosen();
}
