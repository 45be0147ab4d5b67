#include "Models/Export/ExportModel.h"

#include "Extensions/InterfaceTranslator.h"
#include "Extensions/UserDefaults.h"
#include "Models/Pages/PageEnvironment.h"
#include "support/ExportFixture.h"
#include "support/FakeFolderPicker.h"
#include "support/FakeTextClipboard.h"
#include "support/ManualScheduler.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using CopyState = ExportModel::CopyState;

// An export page over a storage root of its own, with a fake dialog and clipboard and a manual
// scheduler.
class ExportModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userDefaults()->setValue(QStringLiteral("storageRoot"), m_fixture.root());
        m_model.setEnvironment(&m_environment);
    }
    void TearDown() override { userDefaults()->remove(QStringLiteral("storageRoot")); }

    // Lists the root and waits for the rows.
    void load()
    {
        QSignalSpy loaded(&m_model, &ExportModel::topicsLoaded);
        m_model.loadTopics();
        ASSERT_TRUE(loaded.wait(5000));
    }

    // The rows as the list shows them: "Topic (count) [box] v|>" and "  [x] Session".
    QStringList rows() const
    {
        QStringList shown;
        for (int row = 0; row < m_model.rowCount(); ++row) {
            const QModelIndex at = m_model.index(row);
            const QString name = at.data(ExportModel::NameRole).toString();
            if (at.data(ExportModel::IsTopicRole).toBool()) {
                static const char *boxes[] = {"[ ]", "[-]", "[x]"};
                shown << QStringLiteral("%1 (%2) %3 %4")
                             .arg(name)
                             .arg(at.data(ExportModel::SessionCountRole).toInt())
                             .arg(boxes[at.data(ExportModel::CheckStateRole).toInt()])
                             .arg(at.data(ExportModel::IsExpandedRole).toBool() ? "v" : ">");
            } else {
                shown << QStringLiteral("  %1 %2").arg(at.data(ExportModel::IsSelectedRole).toBool() ? "[x]" : "[ ]", name);
            }
        }
        return shown;
    }

    // Presses Copy and waits for the clipboard work to come back.
    void copy()
    {
        m_model.performCopy();
        ASSERT_EQ(m_model.copyState(), CopyState::copying);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_model.copyState() != CopyState::copying || m_scheduler.pendingCount() > 0; }, 5000));
    }

    void save()
    {
        QSignalSpy finished(&m_model, &ExportModel::saveFinished);
        m_model.exportToFolder();
        ASSERT_TRUE(finished.wait(5000));
    }

    ExportFixture m_fixture;
    std::shared_ptr<FakeFolderPicker> m_picker = std::make_shared<FakeFolderPicker>();
    std::shared_ptr<FakeTextClipboard> m_clipboard = std::make_shared<FakeTextClipboard>();
    ManualScheduler m_scheduler;
    PageEnvironment m_environment{{m_picker, m_clipboard, &m_scheduler}};
    ExportModel m_model;
};

} // namespace

TEST_F(ExportModelTest, listsEverythingTickedAndOpenAndTheBoxesFollowTheTicks)
{
    m_fixture.addSession("Work", "2026-03-05_090000_Standup_aaaa", "1");
    m_fixture.addSession("Work", "2026-03-05_100000_Design review_bbbb", "2");
    m_fixture.addSession("Work", "2026-03-05_110000_Untitled_cccc", "3");
    m_fixture.addSession("Ideas", "2026-03-01_080000_Pricing_dddd", "4");
    load();
    EXPECT_EQ(rows(), QStringList({"Ideas (1) [x] v", "  [x] Pricing", "Work (3) [x] v", "  [x] Standup",
                                   "  [x] Design review", "  [x] 2026-03-05 11:00"}));
    EXPECT_EQ(m_model.selectedCountText(), "4 selected");

    m_model.toggleSession(3);
    m_model.toggleSession(4);
    EXPECT_EQ(rows().mid(2, 4), QStringList({"Work (3) [-] v", "  [ ] Standup", "  [ ] Design review",
                                             "  [x] 2026-03-05 11:00"}));
    m_model.toggleTopic(2); // mixed: every session ticks
    EXPECT_EQ(rows()[2], "Work (3) [x] v");
    m_model.toggleTopic(2); // all ticked: every session unticks
    EXPECT_EQ(rows().mid(2, 4), QStringList({"Work (3) [ ] v", "  [ ] Standup", "  [ ] Design review",
                                             "  [ ] 2026-03-05 11:00"}));
    EXPECT_EQ(m_model.selectedCountText(), "1 selected");
    m_model.toggleTopic(3); // a session row's place: not a topic, nothing happens
    EXPECT_EQ(m_model.selectedCount(), 1);
}

TEST_F(ExportModelTest, closedTopicsAreTickedCountedAndCopiedAllTheSame)
{
    m_fixture.addSession("Ideas", "2026-03-01_080000_Pricing_dddd", "pricing\n");
    m_fixture.addSession("Work", "2026-03-05_090000_Standup_aaaa", "standup\n");
    load();
    m_model.toggleExpanded(0);
    EXPECT_EQ(rows(), QStringList({"Ideas (1) [x] >", "Work (1) [x] v", "  [x] Standup"}));

    m_model.setAll(false);
    EXPECT_EQ(m_model.selectedCount(), 0);
    EXPECT_FALSE(m_model.canCopy());
    EXPECT_FALSE(m_model.canSave());
    EXPECT_EQ(m_model.selectedCountText(), "No sessions selected");
    m_model.setAll(true);
    EXPECT_EQ(m_model.selectedCount(), 2);
    EXPECT_EQ(rows(), QStringList({"Ideas (1) [x] >", "Work (1) [x] v", "  [x] Standup"}));

    copy();
    EXPECT_EQ(m_clipboard->text, "# Topic: Ideas / Session: Pricing\n\npricing\n\n\n---\n\n"
                                 "# Topic: Work / Session: Standup\n\nstandup\n");
    m_model.toggleExpanded(0);
    EXPECT_EQ(rows()[1], "  [x] Pricing");
}

TEST_F(ExportModelTest, copyShowsItsCheckMarkAfterTheClipboardIsWrittenAndTakesOnePressAtATime)
{
    m_fixture.addSession("Work", "2026-03-05_090000_Standup_aaaa", "standup\n");
    load();
    QSignalSpy states(&m_model, &ExportModel::copyStateChanged);
    copy();
    m_model.performCopy(); // a second press before the check mark has gone
    EXPECT_EQ(m_clipboard->writes.size(), 1);
    EXPECT_EQ(m_model.copyState(), CopyState::copying);
    EXPECT_FALSE(m_model.canCopy());
    EXPECT_TRUE(m_model.canSave());

    m_scheduler.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(m_model.copyState(), CopyState::copying);
    m_scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_model.copyState(), CopyState::done);
    m_scheduler.advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(m_model.copyState(), CopyState::done);
    m_scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_model.copyState(), CopyState::idle);
    EXPECT_TRUE(m_model.canCopy());
    EXPECT_EQ(states.size(), 3);
}

TEST_F(ExportModelTest, aCopyThatReadsNothingLeavesTheClipboardAsItWasAndShowsNoCheckMark)
{
    const ExportSession gone = m_fixture.addSession("Work", "2026-03-05_090000_Standup_aaaa", "standup\n");
    load();
    QFile::remove(gone.markdownPath);
    m_clipboard->text = "what the user copied before";

    copy();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_model.copyState() == CopyState::idle; }, 5000));
    EXPECT_EQ(m_clipboard->writes.size(), 0);
    EXPECT_EQ(m_clipboard->text, "what the user copied before");
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

TEST_F(ExportModelTest, saveAsksForAFolderAndSaysHowManyItKeptAsTheyWere)
{
    m_fixture.addSession("Work", "a", "new A");
    m_fixture.addSession("Work", "b", "new B");
    QTemporaryDir target;
    QDir(target.path()).mkpath("Work/a");
    QFile earlier(target.path() + "/Work/a/Session.md");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("edited by hand");
    earlier.close();
    load();

    m_model.exportToFolder(); // cancelled
    ASSERT_EQ(m_picker->shown.size(), 1);
    EXPECT_EQ(m_picker->shown[0].prompt, "Choose");
    EXPECT_EQ(m_picker->shown[0].message, "Select a folder to export sessions");
    EXPECT_TRUE(m_picker->shown[0].startFolder.isEmpty());
    EXPECT_TRUE(m_model.saveNotice().isEmpty());

    m_picker->answer = target.path();
    save();
    EXPECT_EQ(ExportFixture::treeOf(target.path()), QStringList({"Work/a/Session.md=edited by hand", "Work/b/Session.md=new B"}));
    EXPECT_EQ(m_model.saveNotice(), "1 skipped: Session.md already there");
    EXPECT_EQ(m_model.selectedCount(), 2) << "the selection stays as it was";
    EXPECT_TRUE(m_model.canSave());

    save(); // both are there now
    EXPECT_EQ(m_model.saveNotice(), "2 skipped: Session.md already there");
}

TEST_F(ExportModelTest, thePageClosingWhileTheDialogShowsEndsTheSave)
{
    m_fixture.addSession("Work", "a", "A");
    QTemporaryDir target;
    auto *model = new ExportModel;
    model->setEnvironment(&m_environment);
    QSignalSpy loaded(model, &ExportModel::topicsLoaded);
    model->loadTopics();
    ASSERT_TRUE(loaded.wait(5000));
    m_picker->answer = target.path();
    m_picker->whileShown = [&] { delete model; };
    model->exportToFolder();
    m_environment.workers().waitForDone();
    EXPECT_TRUE(ExportFixture::treeOf(target.path()).isEmpty());
}

TEST_F(ExportModelTest, anEmptyRootListsNothingAndOffersNothing)
{
    load();
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_EQ(m_model.selectedCountText(), "No sessions selected");
    EXPECT_FALSE(m_model.canCopy());
    EXPECT_FALSE(m_model.canSave());
    m_model.exportToFolder();
    EXPECT_TRUE(m_picker->shown.isEmpty());
}

TEST_F(ExportModelTest, theFooterFollowsTheInterfaceLanguage)
{
    load();
    QSignalSpy retold(&m_model, &ExportModel::selectedCountTextChanged);
    InterfaceTranslator translator;
    translator.setLanguage("zh-Hans");
    EXPECT_GT(retold.size(), 0);
    EXPECT_EQ(m_model.selectedCountText(), QStringLiteral("未选择会话"));
    m_fixture.addSession("Work", "a", "A");
    load();
    EXPECT_EQ(m_model.selectedCountText(), "1 selected") << "the count is shown as it is";
}
