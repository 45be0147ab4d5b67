#include "Models/Export/ExportClipboard.h"

#include "support/ExportFixture.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(ExportClipboard, entriesAreHeadedAndJoinedByARuleWithNothingAddedAtTheEnds)
{
    ExportFixture fixture;
    ExportSession a = fixture.addSession("Work", "2026-03-05_143045_A_k3x9", "First line of A\n");
    ExportSession b = fixture.addSession("Work", "2026-03-05_150000_B_k3x9", "First line of B\n");
    a.displayName = "A";
    b.displayName = "B";

    EXPECT_EQ(ExportClipboard::text({a, b}),
              QStringLiteral("# Topic: Work / Session: A\n\nFirst line of A\n"
                             "\n\n---\n\n"
                             "# Topic: Work / Session: B\n\nFirst line of B\n"));
    EXPECT_TRUE(ExportClipboard::text({b, a})->startsWith("# Topic: Work / Session: B\n")) << "the order given is kept";
}

TEST(ExportClipboard, transcriptsThatDoNotReadAreLeftOutAndNoneReadGivesNoText)
{
    ExportFixture fixture;
    const ExportSession good = fixture.addSession("Work", "good", QByteArray("Grüße\n"));
    ExportSession missing = fixture.addSession("Work", "missing", "gone");
    QFile::remove(missing.markdownPath);
    const ExportSession latin1 = fixture.addSession("Work", "latin1", QByteArray("Gr\xfc\xdf" "e\n"));
    const ExportSession linked = fixture.addSession("Work", "linked", "replaced");
    QFile::remove(linked.markdownPath);
    fixture.writeFile("outside.md", "a file outside the storage root");
    fixture.makeLink("sessions/Work/linked/Session.md", fixture.root() + "/outside.md");
    const ExportSession empty = fixture.addSession("Work", "empty", "");

    EXPECT_EQ(ExportClipboard::text({missing, good, latin1, linked}),
              QStringLiteral("# Topic: Work / Session: good\n\nGrüße\n"));
    EXPECT_EQ(ExportClipboard::text({missing, latin1, linked}), std::nullopt);
    EXPECT_EQ(ExportClipboard::text({}), std::nullopt);
    // An empty transcript reads: it is an entry.
    EXPECT_EQ(ExportClipboard::text({empty}), QStringLiteral("# Topic: Work / Session: empty\n\n"));
}
