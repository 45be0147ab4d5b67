#include "Models/Export/ExportToFolder.h"

#include "support/ExportFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ExportToFolderTest : public ::testing::Test
{
protected:
    QString target() const { return m_target.path(); }
    QStringList targetTree() const { return ExportFixture::treeOf(target()); }

    ExportFixture m_fixture;
    QTemporaryDir m_target;
};

} // namespace

TEST_F(ExportToFolderTest, copiesEachTranscriptAloneUnderItsTopicAndFolder)
{
    const ExportSession a = m_fixture.addSession("Work", "2026-03-05_143045_A_k3x9", "A\n");
    const ExportSession b = m_fixture.addSession("Ideas", "2026-03-06_090000_B_k3x9", "B\n");
    m_fixture.writeFile("sessions/Work/2026-03-05_143045_A_k3x9/images/screenshot_001.png", "png");
    m_fixture.writeFile("data/Work/2026-03-05_143045_A_k3x9/session.jsonl", "{}\n");

    const ExportToFolder::Result result = ExportToFolder::run({a, b}, target());

    EXPECT_EQ(result.exported, 2);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(targetTree(), QStringList({"Ideas/2026-03-06_090000_B_k3x9/Session.md=B\n",
                                         "Work/2026-03-05_143045_A_k3x9/Session.md=A\n"}));
}

TEST_F(ExportToFolderTest, aTranscriptAlreadyThereIsKeptAndCountedAndTheOthersStillGo)
{
    const ExportSession a = m_fixture.addSession("Work", "a", "new A");
    const ExportSession b = m_fixture.addSession("Work", "b", "new B");
    const ExportSession c = m_fixture.addSession("Work", "c", "new C");
    QDir(target()).mkpath("Work/a");
    QFile earlier(target() + "/Work/a/Session.md");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("edited by hand");
    earlier.close();
    // A dangling link in the transcript's place is kept too, and nothing is made where it points.
    QDir(target()).mkpath("Work/c");
    ASSERT_EQ(::symlink(qPrintable(target() + "/nowhere.md"), qPrintable(target() + "/Work/c/Session.md")), 0);

    const ExportToFolder::Result result = ExportToFolder::run({a, b, c}, target());

    EXPECT_EQ(result.exported, 1);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.failed, 0);
    EXPECT_EQ(targetTree(), QStringList({"Work/a/Session.md=edited by hand", "Work/b/Session.md=new B",
                                         "Work/c/Session.md -> " + target() + "/nowhere.md"}));
}

TEST_F(ExportToFolderTest, linksAreNeverFollowedOnEitherSide)
{
    const ExportSession swapped = m_fixture.addSession("Work", "swapped", "listed");
    QFile::remove(swapped.markdownPath);
    m_fixture.writeFile("secret.txt", "not a transcript");
    m_fixture.makeLink("sessions/Work/swapped/Session.md", m_fixture.root() + "/secret.txt");

    const ExportSession movedTopic = m_fixture.addSession("Moved", "s", "moved");
    QDir(m_fixture.sessions()).rename("Moved", "Moved.real");
    m_fixture.makeLink("sessions/Moved", m_fixture.sessions() + "/Moved.real");

    const ExportSession redirected = m_fixture.addSession("Redirected", "r", "R");
    QTemporaryDir elsewhere;
    ASSERT_EQ(::symlink(qPrintable(elsewhere.path()), qPrintable(target() + "/Redirected")), 0);

    const ExportToFolder::Result result = ExportToFolder::run({swapped, movedTopic, redirected}, target());

    EXPECT_EQ(result.exported, 0);
    EXPECT_EQ(result.failed, 3);
    EXPECT_EQ(targetTree(), QStringList({"Redirected -> " + elsewhere.path()}));
    EXPECT_TRUE(ExportFixture::treeOf(elsewhere.path()).isEmpty());
}

TEST_F(ExportToFolderTest, aTargetThatCannotBeOpenedFailsEverySession)
{
    const ExportSession a = m_fixture.addSession("Work", "a", "A");
    const ExportToFolder::Result result = ExportToFolder::run({a}, target() + "/missing");
    EXPECT_EQ(result.failed, 1);
    EXPECT_FALSE(QFile::exists(target() + "/missing"));
}
