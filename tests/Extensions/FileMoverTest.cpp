#include "Extensions/FileMover.h"
#include "Extensions/Error.h"

#include "support/FileTree.h"
#include "support/PrivateMounts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

class FileMoverTest : public ::testing::Test
{
protected:
    // The read-only folder of the sample tree would keep a user other than root from cleaning up.
    void TearDown() override
    {
        QDirIterator it(m_dir.path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // A tree with what session folders hold and a little more: nested and empty folders, a hidden
    // file, a relative link, bytes that are not text, and a read-only folder.
    void makeSampleTree(const QString &relative)
    {
        makeTree(path(relative), {{"topic/session/session.jsonl", "{\"type\":\"session_start\"}\n"},
                                  {"topic/session/images/shot.png", QByteArray("\x89PNG\0\1\2", 7)},
                                  {"topic/.DS_Store", "hidden"},
                                  {"empty/", {}},
                                  {"locked/inside.txt", "kept"}});
        ASSERT_TRUE(QFile::link(QStringLiteral("topic/session"), path(relative + "/latest")));
        ASSERT_TRUE(QFile::setPermissions(path(relative + "/locked"),
                                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    }

    // Moves the sample tree from "from" to `to` and finds it there whole, with its modes.
    void expectSampleTreeMoved(const QString &to, bool copied)
    {
        makeSampleTree("from");
        const QStringList before = treeOf(path("from"));
        const FileMover::Outcome outcome = FileMover::move(path("from"), path(to));
        EXPECT_EQ(outcome.copied, copied);
        EXPECT_TRUE(outcome.originalRemoved);
        EXPECT_FALSE(FileMover::itemExists(path("from")));
        EXPECT_EQ(treeOf(path(to)), before);
        EXPECT_EQ(QFile::permissions(path(to + "/locked")) & (QFile::WriteOwner | QFile::ReadOwner), QFile::ReadOwner);
    }

    // Runs the move and returns the error code it failed with, or 0.
    int moveFails(const QString &from, const QString &to)
    {
        try {
            FileMover::move(from, to);
        } catch (const Error &error) {
            EXPECT_TRUE(error.localizedDescription().contains(from)) << error.localizedDescription().toStdString();
            return error.code();
        }
        return 0;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileMoverTest, withinOneFileSystemTheTreeMovesWhole)
{
    expectSampleTreeMoved("to", false);
}

TEST_F(FileMoverTest, neverReplacesWhatStandsAtTheTarget)
{
    makeTree(path(""), {{"file.txt", "new"}, {"taken.txt", "old"}, {"folder/a", "1"}, {"busy/b", "2"}});
    EXPECT_EQ(moveFails(path("file.txt"), path("taken.txt")), EEXIST);
    EXPECT_EQ(moveFails(path("folder"), path("busy")), EEXIST);
    ASSERT_TRUE(QDir().mkdir(path("emptyTarget")));
    EXPECT_EQ(moveFails(path("folder"), path("emptyTarget")), EEXIST);
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling")));
    EXPECT_EQ(moveFails(path("file.txt"), path("dangling")), EEXIST);
    EXPECT_EQ(treeOf(path("")), (QStringList{"busy/", "busy/b=2", "dangling -> " + path("nowhere"), "emptyTarget/",
                                             "file.txt=new", "folder/", "folder/a=1", "taken.txt=old"}));
}

TEST_F(FileMoverTest, refusesToMoveAFolderIntoItself)
{
    makeTree(path(""), {{"a/sub/x", "1"}});
    EXPECT_EQ(moveFails(path("a"), path("a/sub/a")), EINVAL);
    EXPECT_EQ(moveFails(path("a"), path("a")), EINVAL);
    EXPECT_EQ(treeOf(path("")), (QStringList{"a/", "a/sub/", "a/sub/x=1"}));
}

TEST_F(FileMoverTest, acrossFileSystemsTheCopyIsCheckedBeforeTheOriginalGoes)
{
    ASSERT_TRUE(QDir().mkdir(path("other")));
    TmpfsMount other(path("other"));
    if (!other.error().isEmpty())
        GTEST_SKIP() << other.error().toStdString();

    expectSampleTreeMoved("other/to", true);
}

TEST_F(FileMoverTest, acrossFileSystemsAFailedCopyLeavesTheOriginalAndNoPartOfTheCopy)
{
    // The second, larger file does not fit: the copy fails part-way.
    makeTree(path("from"), {{"a-small.txt", "fits"}, {"b-large.bin", QByteArray(256 * 1024, 'x')}});
    ASSERT_TRUE(QDir().mkdir(path("small")));
    ASSERT_TRUE(QDir().mkdir(path("readonly")));
    TmpfsMount small(path("small"), TmpfsMount::writable, 128);
    TmpfsMount readOnly(path("readonly"), TmpfsMount::readOnly);
    if (!small.error().isEmpty() || !readOnly.error().isEmpty())
        GTEST_SKIP() << (small.error().isEmpty() ? readOnly.error() : small.error()).toStdString();

    const QStringList before = treeOf(path("from"));
    EXPECT_EQ(moveFails(path("from"), path("small/to")), ENOSPC);
    EXPECT_EQ(moveFails(path("from"), path("readonly/to")), EROFS);
    EXPECT_EQ(treeOf(path("from")), before);
    EXPECT_TRUE(treeOf(path("small")).isEmpty());

    // Across file systems an item at the target is never replaced either.
    makeTree(path("small"), {{"to/mine", "stays"}});
    EXPECT_EQ(moveFails(path("from"), path("small/to")), EEXIST);
    EXPECT_EQ(treeOf(path("small")), (QStringList{"to/", "to/mine=stays"}));
}

} // namespace
