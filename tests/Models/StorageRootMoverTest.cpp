#include "Models/StorageRootMover.h"

#include "Extensions/FileMover.h"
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

void PrintTo(const StorageRootMover::Result &result, std::ostream *out)
{
    *out << "failure “" << result.failure.toStdString() << "”, notice “" << result.notice.toStdString() << "”";
}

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
    StorageRootMover::Result change(const QString &to, bool sessionOpen = false)
    {
        return m_mover.changeStorageRoot(to, sessionOpen);
    }
    static StorageRootMover::Result failure(const QString &text) { return {text, {}}; }
    static StorageRootMover::Result notice(const QString &text) { return {{}, text}; }

    // The old root's tree as it moves: without the root's own CLAUDE.md, which stays.
    QStringList movedTree() const
    {
        QStringList moved = m_oldTree;
        moved.removeAll(QStringLiteral("CLAUDE.md=root instructions"));
        return moved;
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
        EXPECT_EQ(change(same), StorageRootMover::Result{});
        expectUntouched(path("new"));
    }
    EXPECT_EQ(change(oldRoot(), true), StorageRootMover::Result{}) << "nothing to refuse when nothing changes";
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
        EXPECT_EQ(change(target), StorageRootMover::Result{});
        EXPECT_EQ(Storage::pallwynRoot(), target);
        EXPECT_EQ(m_displays, QStringList{target});
        // The root's own files stay; the new root gets no instruction file here.
        EXPECT_EQ(treeOf(oldRoot()), QStringList{"CLAUDE.md=root instructions"});
        EXPECT_EQ(treeOf(target), movedTree());
    }
}

TEST_F(StorageRootMoverTest, anOldRootWithoutDataStillBecomesTheNewRoot)
{
    QDir(oldRoot()).removeRecursively();
    EXPECT_EQ(change(newRoot()), StorageRootMover::Result{});
    EXPECT_TRUE(QDir(newRoot()).exists());
    EXPECT_EQ(Storage::pallwynRoot(), newRoot());
}

TEST_F(StorageRootMoverTest, aTopicWhoseNameTheNewRootHasStaysWholeAndIsReported)
{
    makeTree(newRoot(), {{"sessions/Work/2026-01-01_080000_Other_zz99/Session.md", "# Other"}});
    makeTree(oldRoot(), {{"sessions/.hidden", "h"}});

    EXPECT_EQ(change(newRoot()),
              notice(QStringLiteral("The storage folder is now “%1”. These items stayed in “%2” because the new "
                                    "folder already has items of the same name: “sessions/Work”.")
                         .arg(newRoot(), oldRoot())));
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
    EXPECT_EQ(change(path("alias")), StorageRootMover::Result{});
    EXPECT_EQ(Storage::pallwynRoot(), path("alias"));
    EXPECT_EQ(treeOf(oldRoot()), m_oldTree);
}

TEST_F(StorageRootMoverTest, refusesNoFolderAnOpenSessionAndARootInsideAFolderThatMoves)
{
    struct Case
    {
        QString to;
        bool sessionOpen;
        QString expected;
    };
    const QString inside = QStringLiteral("The new storage folder “%1” lies inside “%2”, which would have to move "
                                          "into itself. Choose a folder outside it.");
    const QString sessions = oldRoot() + "/sessions";
    const QString data = oldRoot() + "/data";
    const QList<Case> cases{
        {"", false, "No storage folder was chosen."},
        {newRoot(), true,
         "The storage folder cannot change while a session is open. Stop the session and finish its rename first."},
        {sessions, false, inside.arg(sessions, sessions)},
        {sessions + "/Work", false, inside.arg(sessions + "/Work", sessions)},
        {data + "/Archive/2026", false, inside.arg(data + "/Archive/2026", data)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(change(c.to, c.sessionOpen), failure(c.expected));
        EXPECT_FALSE(QDir(data + "/Archive").exists());
        expectUntouched(newRoot());
    }
}

// A new root that contains the current one, or lies inside it beside the folders that move, takes
// them like any other folder.
TEST_F(StorageRootMoverTest, rootsThatHoldEachOtherTakeTheDataLikeAnyOther)
{
    const QList<std::pair<const char *, QString>> cases{
        {"the folder that holds the current root", path("")},
        {"a folder inside the current root", oldRoot() + "/archive"},
        {"a folder whose name only begins like a folder that moves", oldRoot() + "/sessions-2025"},
    };
    for (const auto &[behaviour, target] : cases) {
        SCOPED_TRACE(behaviour);
        QDir(path("sessions")).removeRecursively();
        QDir(path("data")).removeRecursively();
        QDir(oldRoot()).removeRecursively();
        makeTree(oldRoot(), kOldRoot);
        userDefaults()->setValue(QStringLiteral("storageRoot"), oldRoot());

        EXPECT_EQ(change(target), StorageRootMover::Result{});
        const QString stored = QDir::cleanPath(target);
        EXPECT_EQ(Storage::pallwynRoot(), stored);
        QStringList moved = treeOf(stored);
        moved.removeAll(QStringLiteral("old/"));
        moved.removeAll(QStringLiteral("old/CLAUDE.md=root instructions"));
        EXPECT_EQ(moved, movedTree());
        EXPECT_TRUE(QFile::exists(oldRoot() + "/CLAUDE.md"));
        EXPECT_FALSE(FileMover::itemExists(oldRoot() + "/sessions"));
        EXPECT_FALSE(FileMover::itemExists(oldRoot() + "/data"));
    }
}

TEST_F(StorageRootMoverTest, aFailurePartWayMovesEverythingBack)
{
    // The new root already has a read-only "data" folder: "sessions" moves, then "data" fails.
    ASSERT_TRUE(QDir().mkpath(newRoot() + "/data"));
    TmpfsMount readOnly(newRoot() + "/data", TmpfsMount::readOnly);
    if (!readOnly.error().isEmpty())
        GTEST_SKIP() << readOnly.error().toStdString();

    EXPECT_EQ(change(newRoot()),
              failure(QStringLiteral("“%1/data/Ideas” could not be copied to “%2/data/Ideas”: Read-only file system. "
                                     "Nothing was moved; the storage folder is still “%1”.")
                          .arg(oldRoot(), newRoot())));
    EXPECT_EQ(Storage::pallwynRoot(), oldRoot());
    EXPECT_EQ(treeOf(oldRoot()), m_oldTree);
    EXPECT_EQ(treeOf(newRoot()), QStringList{"data/"});
    EXPECT_TRUE(m_displays.isEmpty());
}

} // namespace
