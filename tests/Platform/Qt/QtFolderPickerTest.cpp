#include "Platform/Qt/QtFolderPicker.h"
#include "Platform/Qt/QtTextClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs `user` on the dialog once it shows, as the person in front of it.
void whenTheDialogShows(std::function<void(QFileDialog &)> user)
{
    QTimer::singleShot(0, [user] {
        QFileDialog *dialog = nullptr;
        QTest::qWaitFor([&] {
            dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        });
        ASSERT_NE(dialog, nullptr);
        user(*dialog);
    });
}

QPushButton *buttonLabelled(QFileDialog &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

} // namespace

TEST(QtFolderPicker, showsThePromptAndMessageAndGivesTheFolderTyped)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Notes")));
    QString title;
    bool onTop = false;
    whenTheDialogShows([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        onTop = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("Notes"));
        QPushButton *choose = buttonLabelled(dialog, QStringLiteral("选择"));
        ASSERT_NE(choose, nullptr);
        QTest::mouseClick(choose, Qt::LeftButton);
    });
    QtFolderPicker picker;
    const std::optional<QString> folder =
        picker.chooseFolder({QStringLiteral("选择"), QStringLiteral("Select a folder for Pallwyn data"), home.path()});
    EXPECT_EQ(folder, home.path() + QStringLiteral("/Notes"));
    EXPECT_EQ(title, "Select a folder for Pallwyn data");
    EXPECT_TRUE(onTop) << "the panel stays on top: the dialog must too";
}

TEST(QtFolderPicker, cancellingGivesNothing)
{
    whenTheDialogShows([](QFileDialog &dialog) {
        QPushButton *cancel = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel);
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QtFolderPicker picker;
    EXPECT_EQ(picker.chooseFolder({QStringLiteral("Choose"), QStringLiteral("Select a folder"), QString()}), std::nullopt);
}

TEST(QtTextClipboard, replacesWhatTheClipboardHeldWithPlainText)
{
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QtTextClipboard clipboard;
    clipboard.setText(QStringLiteral("# Topic: Work / Session: A\n\nline\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), "# Topic: Work / Session: A\n\nline\n");
    clipboard.setText(QString());
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}
