#include "Models/StorageRootMover.h"

#include "Extensions/Storage.h"
#include "Extensions/UserDefaults.h"
#include "support/FileTree.h"
#include "support/PrivateMounts.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {

const QMap<QString, QByteArray> kOldRoot{
    {"CLAUDE.md", "root instructions"},
    {"sessions/Work/2026-03-05_143045_Standup_k3x9/Session.md", "# Standup"},
    {"sessions/Work/2026-03-05_143045_Standup_k3x9/images/screenshot_001.png", "png"},
    {"sessions/Ideas/2026-03-06_090000_Plan_ab12/Session.md", "# Plan"},
    {"data/Work/2026-03-05_143045_Standup_k3x9/session.jsonl", "{}\n"},
    {"data/Ideas/2026-03-06_090000_Plan_ab12/session.jsonl", "{}\n"},
};

// An old root with two topics in both trees, stored as the current root.
class StorageRootMoverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userDefaults()->setValue(QStringLiteral("storageRoot"), oldRoot());
        QObject::connect(&m_mover, &StorageRootMover::storageRootChanged,
                         [this](const QString &display) { m_displays << display; });
    }
    void TearDown() override { userDefaults()->remove(QStringLiteral("storageRoot")); }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString oldRoot() const { return path("old"); }
    QString newRoot() const { return path("new/root"); }
    std::optional<QString> change(const QString &to, bool sessionOpen = false)
    {
        return m_mover.changeStorageRoot(to, sessionOpen);
    }

    // The old root as SetUp made it, and nothing changed: stored root, new root, no notice.
    void expectUntouched(const QString &newRootPath)
    {
        EXPECT_EQ(Storage::pallwynRoot(), oldRoot());
        EXPECT_EQ(treeOf(oldRoot()), m_oldTree);
        EXPECT_TRUE(m_displays.isEmpty());
        EXPECT_TRUE(treeOf(newRootPath).isEmpty());
    }

    QTemporaryDir m_dir;
    StorageRootMover m_mover;
    QStringList m_displays;
    // Made before SetUp runs, so that every test compares against the tree it started with.
    QStringList m_oldTree = [this] {
        makeTree(oldRoot(), kOldRoot);
        return treeOf(oldRoot());
    }();
};

TEST_F(StorageRootMoverTest, theCurrentRootChosenAgainDoesNothing)
{
    for (const QString &same : {oldRoot(), oldRoot() + "/", oldRoot() + "/sessions/.."}) {
        EXPECT_EQ(change(same), std::nullopt);
        expectUntouched(path("new"));
    }
    EXPECT_EQ(change(oldRoot(), true), std::nullopt) << "nothing to refuse when nothing changes";
}

TEST_F(StorageRootMoverTest, bothTreesMoveWholeWithinAndAcrossFileSystems)
{
    ASSERT_TRUE(QDir().mkpath(path("other")));
    TmpfsMount other(path("other"));
    QStringList targets{newRoot()};
    if (other.error().isEmpty())
        targets << path("other/root");
    else
        std::cerr << "Not tried across file systems: " << other.error().toStdString() << '\n';

    for (const QString &target : targets) {
        makeTree(oldRoot(), kOldRoot);
        userDefaults()->setValue(QStringLiteral("storageRoot"), oldRoot());
        m_displays.clear();
        EXPECT_EQ(change(target), std::nullopt);
        EXPECT_EQ(Storage::pallwynRoot(), target);
        EXPECT_EQ(m_displays, QStringList{target});
        // The root's own files stay; the new root gets no instruction file here.
        EXPECT_EQ(treeOf(oldRoot()), QStringList{"CLAUDE.md=root instructions"});
        QStringList moved = m_oldTree;
        moved.removeAll(QStringLiteral("CLAUDE.md=root instructions"));
        EXPECT_EQ(treeOf(target), moved);
    }
}

TEST_F(StorageRootMoverTest, anOldRootWithoutDataStillBecomesTheNewRoot)
{
    QDir(oldRoot()).removeRecursively();
    EXPECT_EQ(change(newRoot()), std::nullopt);
    EXPECT_TRUE(QDir(newRoot()).exists());
    EXPECT_EQ(Storage::pallwynRoot(), newRoot());
}

TEST_F(StorageRootMoverTest, aTopicWhoseNameTheNewRootHasStaysWholeAndIsReported)
{
    makeTree(newRoot(), {{"sessions/Work/2026-01-01_080000_Other_zz99/Session.md", "# Other"}});
    makeTree(oldRoot(), {{"sessions/.hidden", "h"}});

    EXPECT_EQ(change(newRoot()),
              QStringLiteral("The storage folder is now “%1”. These items stayed in “%2” because the new folder "
                             "already has items of the same name: “sessions/Work”.").arg(newRoot(), oldRoot()));
    EXPECT_EQ(Storage::pallwynRoot(), newRoot());
    EXPECT_EQ(treeOf(oldRoot() + "/sessions"),
              (QStringList{"Work/", "Work/2026-03-05_143045_Standup_k3x9/",
                           "Work/2026-03-05_143045_Standup_k3x9/Session.md=# Standup",
                           "Work/2026-03-05_143045_Standup_k3x9/images/",
                           "Work/2026-03-05_143045_Standup_k3x9/images/screenshot_001.png=png"}));
    EXPECT_EQ(QDir(newRoot() + "/sessions").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".hidden", "Ideas", "Work"}));
    EXPECT_TRUE(QFile::exists(newRoot() + "/sessions/Work/2026-01-01_080000_Other_zz99/Session.md"));
    EXPECT_EQ(QDir(newRoot() + "/data").entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"Ideas", "Work"}));
}

TEST_F(StorageRootMoverTest, theSameFolderUnderAnotherNameOnlyStoresTheName)
{
    ASSERT_TRUE(QFile::link(oldRoot(), path("alias")));
    EXPECT_EQ(change(path("alias")), std::nullopt);
    EXPECT_EQ(Storage::pallwynRoot(), path("alias"));
    EXPECT_EQ(treeOf(oldRoot()), m_oldTree);
}

TEST_F(StorageRootMoverTest, refusesNoFolderAnOpenSessionAndRootsThatHoldEachOther)
{
    struct Case
    {
        QString to;
        bool sessionOpen;
        QString expected;
    };
    const QString inside = QStringLiteral("The new storage folder “%1” lies inside the current one “%2”. "
                                          "Choose a folder outside it.");
    const QList<Case> cases{
        {"", false, "No storage folder was chosen."},
        {newRoot(), true,
         "The storage folder cannot change while a session is open. Stop the session and finish its rename first."},
        {oldRoot() + "/Archive", false, inside.arg(oldRoot() + "/Archive", oldRoot())},
        {oldRoot() + "/sessions/Work", false, inside.arg(oldRoot() + "/sessions/Work", oldRoot())},
        {path(""), false,
         QStringLiteral("The new storage folder “%1” contains the current one “%2”. "
                        "Choose a folder that does not contain it.").arg(QDir::cleanPath(path("")), oldRoot())},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(change(c.to, c.sessionOpen), c.expected);
        EXPECT_FALSE(QDir(newRoot()).exists());
        EXPECT_FALSE(QDir(oldRoot() + "/Archive").exists());
        expectUntouched(newRoot());
    }
}

TEST_F(StorageRootMoverTest, aFailurePartWayMovesEverythingBack)
{
    // The new root already has a read-only "data" folder: "sessions" moves, then "data" fails.
    ASSERT_TRUE(QDir().mkpath(newRoot() + "/data"));
    TmpfsMount readOnly(newRoot() + "/data", TmpfsMount::readOnly);
    if (!readOnly.error().isEmpty())
        GTEST_SKIP() << readOnly.error().toStdString();

    const std::optional<QString> result = change(newRoot());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QStringLiteral("“%1/data/Ideas” could not be copied to “%2/data/Ideas”: Read-only file system. "
                                      "Nothing was moved; the storage folder is still “%1”.").arg(oldRoot(), newRoot()));
    EXPECT_EQ(Storage::pallwynRoot(), oldRoot());
    EXPECT_EQ(treeOf(oldRoot()), m_oldTree);
    EXPECT_EQ(treeOf(newRoot()), QStringList{"data/"});
    EXPECT_TRUE(m_displays.isEmpty());
}

} // namespace
