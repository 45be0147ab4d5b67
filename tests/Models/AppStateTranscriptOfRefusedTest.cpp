// Session.md is made of what the log holds: a segment the log refused, which the live view keeps
// showing in its place, is not in the transcript.
#include "Models/AppStateSessionFixture.h"

#include <cmath>

namespace {

TEST_F(AppStateSession, TheTranscriptLeavesOutASegmentTheLogRefused)
{
    app.startSession();
    app.speak(QStringLiteral("first words here"));
    app.transcriber()->final(QStringLiteral("words the log refuses"), std::nan(""));
    ASSERT_TRUE(app.waitFor([&] { return !app->sessionError().isNull(); }));
    app.speak(QStringLiteral("later words there"));
    ASSERT_EQ(textsOf(app->events()),
              (QStringList{"first words here", "words the log refuses", "later words there"}));
    const Session s = session();
    app->stopSession();
    app->finalizeSession();

    const QString markdown = readText(s.directory + "/Session.md");
    EXPECT_TRUE(markdown.contains("first words here")) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains("later words there")) << markdown.toStdString();
    EXPECT_FALSE(markdown.contains("words the log refuses")) << markdown.toStdString();
}

} // namespace
