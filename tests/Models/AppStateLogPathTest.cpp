// A link put where the session's log was, while recording: the notes go on into the log, never
// through the link, and the panel says that the log's path no longer holds the log.
#include "Models/AppStateSessionFixture.h"
#include "support/SessionEventPrinter.h"

#include <QFile>

namespace {

TEST_F(AppStateSession, ALogPathTakenByALinkKeepsTheLogAndThePanelSaysSo)
{
    app.startSession();
    const QString log = session().dataDirectory + "/session.jsonl";
    const QString moved = log + ".moved";
    const QString target = app.root() + "/someone-elses.jsonl";
    ASSERT_TRUE(QFile::rename(log, moved));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(target, log));

    app->insertNote(QStringLiteral("after the link"));
    EXPECT_EQ(
        app->sessionError(),
        "The session log's path no longer holds the log; events are still written to the original log file");
    EXPECT_EQ(readText(target), QString());
    const QList<SessionEvent> kept = SessionStore().loadEvents(moved);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.last(), app->sessionStore()->events().last());
    EXPECT_EQ(kept.last().as<UserNoteEvent>()->text, "after the link");
}

} // namespace
