#include "Models/Export/ExportListing.h"

#include "support/ExportFixture.h"

#include <QSet>
#include <gtest/gtest.h>

using ExportListing::loadTopics;
using ExportListing::parseSessionName;

TEST(ExportListing, sessionFolderNamesShowTheirTitleElseTheirDateAndTime)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"2026-03-05_143045_Design review_k3x9", "Design review"},
        {"2026-03-05_143045_my_idea_k3x9", "my_idea"},
        {"2026-03-05_143045_Untitled_k3x9", "2026-03-05 14:30"},
        {"2026-03-05_143045_untitled_k3x9", "untitled"},
        {"2026-03-05_1430_Untitled_k3x9", "2026-03-05"},
        {"2026-03-05_143045__k3x9", "2026-03-05 14:30"},
        {"2026-03-05_143045_Budget_12345", "Budget_12345"},
        {"2026-03-05_143045_Budget_2026", "Budget"},
        {"notes", "notes"},
        {"2026-03-05_143045", "2026-03-05_143045"},
        // Empty pieces before the title do not count; an empty rest is no title.
        {"_2026-03-05_143045_Retro_a1b2", "Retro"},
        {"2026-03-05__143045_Retro_a1b2", "Retro"},
        {"2026-03-05_143045_", "2026-03-05_143045_"},
        {"2026-03-05_143045_Untitled", "2026-03-05 14:30"},
        {"2026-03-05_143045_Plan_", "Plan"},
        // Characters as the user sees them: an accented letter made of two code points is one,
        // and so is a skin-toned emoji made of two surrogate pairs.
        {QStringLiteral("2026-03-05_143045_Notes_e\u0301abc"), "Notes"},
        {QStringLiteral("2026-03-05_143045_Notes_e\u0301abcd"), QStringLiteral("Notes_e\u0301abcd")},
        {QStringLiteral("2026-03-05_143045_Ideas_\U0001F44D\U0001F3FDab"), "Ideas"},
        {QStringLiteral("2026-03-05_143045_会议记录_k3x9"), QStringLiteral("会议记录")},
        // A time of six user characters is cut as hours and minutes whatever they are.
        {QStringLiteral("2026-03-05_１４３０４５_Untitled_k3x9"), QStringLiteral("2026-03-05 １４:３０")},
    };
    for (const auto &[folder, shown] : cases)
        EXPECT_EQ(parseSessionName(folder), shown) << folder.toStdString();
}

TEST(ExportListing, listsOnlyRealFoldersWithAPlainTranscriptSortedByName)
{
    ExportFixture fixture;
    fixture.addSession("Work", "2026-03-05_143045_Design review_k3x9", "b");
    fixture.addSession("Work", "2026-03-04_100000_Kickoff_a1b2", "a");
    fixture.writeFile("sessions/Work/2026-03-06_090000_Still recording_zzzz/images/screenshot_001.png", "png");
    fixture.addSession("Work", ".2026-03-07_090000_Hidden_hhhh", "hidden session");
    fixture.makeLink("sessions/Work/2026-03-08_090000_Linked session_llll", fixture.root() + "/elsewhere/session");
    fixture.writeFile("elsewhere/session/Session.md", "outside the root's sessions");
    fixture.makeLink("sessions/Work/2026-03-09_090000_Linked transcript_mmmm/Session.md", "/etc/hostname");
    fixture.makeFolder("sessions/Work/2026-03-10_090000_Folder named like it_nnnn/Session.md");
    fixture.addSession(".archive", "2026-01-01_000000_Old_oooo", "hidden topic");
    fixture.makeLink("sessions/Linked topic", fixture.root() + "/sessions/Work");
    fixture.writeFile("sessions/notes.txt", "a plain file");
    fixture.makeFolder("sessions/Empty");
    fixture.makeFolder("sessions/Drafts/2026-02-01_000000_Unfinished_pppp");
    fixture.addSession("alpha", "2026-03-01_080000_Untitled_qqqq", "c");
    fixture.addSession(QStringLiteral("Ärger"), "2026-03-01_080000_Complaint_rrrr", "d");
    fixture.addSession("Zeta", "2026-03-01_080000_Last_ssss", "e");

    const QList<ExportTopic> topics = loadTopics(fixture.root());

    QStringList listed;
    QSet<QUuid> ids;
    for (const ExportTopic &topic : topics) {
        EXPECT_TRUE(topic.isExpanded);
        ids.insert(topic.id);
        for (const ExportSession &session : topic.sessions) {
            listed << topic.name + " / " + session.folderName + " / " + session.displayName;
            EXPECT_TRUE(session.isSelected);
            EXPECT_EQ(session.topicName, topic.name);
            EXPECT_EQ(session.markdownPath, fixture.sessions() + "/" + topic.name + "/" + session.folderName + "/Session.md");
            ids.insert(session.id);
        }
    }
    // Code-point order: capitals before small letters, and those before accented ones.
    EXPECT_EQ(listed, QStringList({
                          "Work / 2026-03-04_100000_Kickoff_a1b2 / Kickoff",
                          "Work / 2026-03-05_143045_Design review_k3x9 / Design review",
                          "Zeta / 2026-03-01_080000_Last_ssss / Last",
                          "alpha / 2026-03-01_080000_Untitled_qqqq / 2026-03-01 08:00",
                          QStringLiteral("Ärger / 2026-03-01_080000_Complaint_rrrr / Complaint"),
                      }));
    EXPECT_FALSE(ids.contains(QUuid()));
    EXPECT_EQ(ids.size(), topics.size() + listed.size());
}

TEST(ExportListing, aRootWithoutSessionsListsNothing)
{
    ExportFixture fixture;
    EXPECT_TRUE(loadTopics(fixture.root()).isEmpty());
    EXPECT_TRUE(loadTopics(fixture.root() + "/missing").isEmpty());
    fixture.writeFile("sessions", "a file where the folder should be");
    EXPECT_TRUE(loadTopics(fixture.root()).isEmpty());
}

TEST(ExportListing, listingsMadeAgainGetNewIdentities)
{
    ExportFixture fixture;
    fixture.addSession("Work", "2026-03-05_143045_A_k3x9", "a");
    const QList<ExportTopic> first = loadTopics(fixture.root());
    const QList<ExportTopic> second = loadTopics(fixture.root());
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_NE(first[0].sessions[0].id, second[0].sessions[0].id);
}

TEST(ExportListing, aTopicsBoxShowsHowManyOfItsSessionsAreTicked)
{
    ExportTopic topic;
    topic.sessions.resize(3);
    EXPECT_EQ(topic.checkState(), CheckState::checked);
    topic.sessions[1].isSelected = false;
    EXPECT_EQ(topic.checkState(), CheckState::mixed);
    for (ExportSession &session : topic.sessions)
        session.isSelected = false;
    EXPECT_EQ(topic.checkState(), CheckState::unchecked);
}
