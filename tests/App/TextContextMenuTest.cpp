#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"

#include "support/ClipboardFixtures.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"
#include "support/FakeSystemAppearance.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

// The note fields' right-click menu on a real display: opened with the right button and chosen with
// the left, as a person does, the clipboard filled as other programs fill it.

namespace {

struct Entry
{
    QString label;
    bool enabled;
};

class NoteFieldMenuTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(false)); }

    // A field of the given type (NoteInputField, CollapsedNoteField), 260 by 20, in a window of its
    // own as small as the collapsed pill's note input.
    void show(const char *type)
    {
        addPallwynImportPath(m_engine);
        QQmlComponent component(&m_engine);
        component.setData(QByteArray("import QtQuick\nimport Pallwyn\nWindow {\n    x: 300; y: 200; width: 280; height: 76\n"
                                     "    visible: true\n    ")
                              + type + " { objectName: 'field'; x: 10; y: 10; width: 260; height: 20 }\n}\n",
                          QUrl());
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_NE(m_window, nullptr) << component.errorString().toStdString();
        ASSERT_TRUE(processEventsUntil([&] { return m_window->isExposed(); }));
        m_field = m_window->findChild<QQuickItem *>(QStringLiteral("field"));
        m_editor = m_field->property("editor").value<QQuickItem *>();
    }

    // The menu on show, as the window system has it: the application's open popup.
    static QMenu *shownMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

    // Right-clicks into the field; the entries of the menu that opens, labels without their keys.
    std::vector<Entry> openMenu()
    {
        const QPoint inside = m_window->mapToGlobal(QPoint(40, 20));
        if (!xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                      QStringLiteral("click"), QStringLiteral("3")})
            || !processEventsUntil([&] { return shownMenu() != nullptr; }))
            return {};
        std::vector<Entry> entries;
        for (QAction *action : shownMenu()->actions())
            entries.push_back({action->isSeparator() ? QStringLiteral("---") : action->text().section('\t', 0, 0),
                               action->isEnabled()});
        return entries;
    }

    // Clicks the entry with this label in the open menu; true once the menu has closed.
    bool choose(const QString &label)
    {
        QMenu *menu = shownMenu();
        if (!menu)
            return false;
        for (QAction *action : menu->actions()) {
            if (action->text().section('\t', 0, 0) != label)
                continue;
            const QPoint middle = menu->mapToGlobal(menu->actionGeometry(action).center());
            return xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                            QStringLiteral("click"), QStringLiteral("1")})
                && processEventsUntil([&] { return shownMenu() == nullptr; });
        }
        return false;
    }

    // The labels of the enabled entries, joined by "|".
    static std::string enabled(const std::vector<Entry> &entries)
    {
        QStringList labels;
        for (const Entry &entry : entries)
            if (entry.enabled && entry.label != QLatin1String("---"))
                labels.append(entry.label);
        return labels.join('|').toStdString();
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_field = nullptr;
    QQuickItem *m_editor = nullptr;
};

} // namespace

// The expanded pill's field: its Paste is the one of its Ctrl+V. With an image on the clipboard the
// image goes into the session and nothing is inserted, even with text beside the image; with text
// alone the text is inserted.
TEST_F(NoteFieldMenuTest, TheExpandedFieldsPasteWithAnImageIsTheImagePaste)
{
    ASSERT_NO_FATAL_FAILURE(show("NoteInputField"));
    QSignalSpy imagePastes(m_field, SIGNAL(pasteImage()));
    ClipboardFixtures::putImage(true);
    const std::vector<Entry> entries = openMenu();
    ASSERT_FALSE(entries.empty()) << "a menu opens";
    QStringList labels;
    for (const Entry &entry : entries)
        labels.append(entry.label);
    EXPECT_EQ(labels.join('|').toStdString(), "Undo|Redo|---|Cut|Copy|Paste|Delete|---|Select All");
    EXPECT_EQ(enabled(entries), "Paste") << "an empty field";
    EXPECT_GT(shownMenu()->height(), m_window->height()) << "shown whole, beyond the small window";
    ASSERT_TRUE(choose(QStringLiteral("Paste")));
    EXPECT_EQ(imagePastes.count(), 1);
    EXPECT_EQ(m_editor->property("text").toString(), QString());
    EXPECT_TRUE(processEventsUntil([&] { return m_editor->hasActiveFocus(); })) << "the right click put the keys there";

    ClipboardFixtures::putText(QStringLiteral("words"));
    EXPECT_EQ(enabled(openMenu()), "Paste");
    ASSERT_TRUE(choose(QStringLiteral("Paste")));
    EXPECT_EQ(m_editor->property("text").toString(), QStringLiteral("words"));
    EXPECT_EQ(imagePastes.count(), 1);
}

// The collapsed pill's field pastes as any editor does: an image alone leaves nothing to paste.
// Each entry is enabled as it applies, and does what it says.
TEST_F(NoteFieldMenuTest, TheCollapsedFieldsEntriesFollowItsTextAndSelection)
{
    ASSERT_NO_FATAL_FAILURE(show("CollapsedNoteField"));
    QSignalSpy imagePastes(m_field, SIGNAL(pasteImage()));
    ClipboardFixtures::putImage(false);
    const std::vector<Entry> imageOnly = openMenu();
    ASSERT_FALSE(imageOnly.empty()) << "a menu opens";
    EXPECT_EQ(enabled(imageOnly), "") << "nothing to paste, nothing to undo, select or delete";
    shownMenu()->close();
    ASSERT_TRUE(processEventsUntil([&] { return shownMenu() == nullptr; }));

    ClipboardFixtures::putText(QStringLiteral("two words"));
    EXPECT_EQ(enabled(openMenu()), "Paste");
    ASSERT_TRUE(choose(QStringLiteral("Paste")));
    EXPECT_EQ(m_editor->property("text").toString(), QStringLiteral("two words"));
    EXPECT_EQ(enabled(openMenu()), "Undo|Paste|Select All") << "typed, nothing selected";
    ASSERT_TRUE(choose(QStringLiteral("Select All")));
    EXPECT_EQ(m_editor->property("selectedText").toString(), QStringLiteral("two words"));
    EXPECT_EQ(enabled(openMenu()), "Undo|Cut|Copy|Paste|Delete") << "all selected";
    ASSERT_TRUE(choose(QStringLiteral("Delete")));
    EXPECT_EQ(m_editor->property("text").toString(), QString());
    EXPECT_EQ(enabled(openMenu()), "Undo|Paste");
    ASSERT_TRUE(choose(QStringLiteral("Undo")));
    EXPECT_EQ(m_editor->property("text").toString(), QStringLiteral("two words"));
    EXPECT_EQ(imagePastes.count(), 0);
}
