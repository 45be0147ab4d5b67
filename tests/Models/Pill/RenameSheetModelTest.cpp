#include "Models/Pill/RenameSheetModel.h"

#include "Extensions/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A storage root of its own with the given entries under "sessions" (a name ending in "/" is a
// folder, any other a file).
class RenameSheetModelTest : public ::testing::Test
{
protected:
    void SetUp() override { userDefaults()->setValue(QStringLiteral("storageRoot"), root.path()); }
    void TearDown() override { userDefaults()->remove(QStringLiteral("storageRoot")); }

    void make(const QStringList &entries)
    {
        QDir sessions(root.path() + QStringLiteral("/sessions"));
        sessions.mkpath(QStringLiteral("."));
        for (const QString &entry : entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                sessions.mkpath(entry);
            } else {
                QFile file(sessions.filePath(entry));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
    }

    QTemporaryDir root;
    RenameSheetModel sheet;
};

} // namespace

TEST_F(RenameSheetModelTest, offersEveryTopicFolderButUntitled)
{
    make({"Work/", "Untitled/", "untitled/", "Ideas/", ".hidden/", "notes.txt"});
    sheet.loadTopics();
    EXPECT_EQ(sheet.existingTopics(), QStringList({"Ideas", "Work", "untitled"}));
    EXPECT_TRUE(sheet.showsTopicList());
}

TEST_F(RenameSheetModelTest, withOnlyUntitledOrNoSessionsFolderTheTopicIsTyped)
{
    sheet.loadTopics();
    EXPECT_FALSE(sheet.showsTopicList());
    make({"Untitled/"});
    sheet.loadTopics();
    EXPECT_TRUE(sheet.existingTopics().isEmpty());
    EXPECT_FALSE(sheet.showsTopicList());
}

TEST_F(RenameSheetModelTest, pickingMarksTheRowAndNewTopicTurnsTheListIntoAFieldForGood)
{
    make({"Research/", "Work/"});
    sheet.loadTopics();
    EXPECT_EQ(sheet.chosenTopicIndex(), -1); // the trigger reads "Select topic..." until a pick
    sheet.pickTopic(QStringLiteral("Work"));
    EXPECT_EQ(sheet.topic(), QStringLiteral("Work"));
    EXPECT_EQ(sheet.chosenTopicIndex(), 1);

    QSignalSpy listChanged(&sheet, &RenameSheetModel::showsTopicListChanged);
    sheet.chooseNewTopic();
    EXPECT_TRUE(sheet.topic().isEmpty());
    EXPECT_TRUE(sheet.isNewTopic());
    EXPECT_FALSE(sheet.showsTopicList());
    EXPECT_EQ(listChanged.count(), 1);
    // Typing a topic, even one of the list, keeps the field.
    sheet.setTopic(QStringLiteral("Work"));
    EXPECT_FALSE(sheet.showsTopicList());
}

TEST_F(RenameSheetModelTest, addIsOfferedOnceBothTextsHoldSomething)
{
    QSignalSpy inputChanged(&sheet, &RenameSheetModel::hasInputChanged);
    const std::vector<std::tuple<QString, QString, bool>> cases = {
        {"", "", false}, {"Work", "", false}, {"", "Standup", false}, {"Work", "Standup", true},
        {" ", " ", true}, // spaces count; the folder names become "Untitled" later
    };
    for (const auto &[topic, title, hasInput] : cases) {
        sheet.setTopic(topic);
        sheet.setTitle(title);
        EXPECT_EQ(sheet.hasInput(), hasInput) << topic.toStdString() << "|" << title.toStdString();
    }
    EXPECT_EQ(inputChanged.count(), 1); // told only when Add and Skip trade places
}
