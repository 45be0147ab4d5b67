// The end of a session and the phone's announcements on a small file system that fills up: what
// cannot be stored says so in the panel (and to the phone), and a transcript the full disk kept
// from being written is written at the next launch, once there is space again.
#include "AppStateFullDiskFixture.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QFileInfo>
#include <algorithm>

namespace {

const QString kFull = QStringLiteral("No space left on device");

bool viewHolds(AppState &state, const QString &text)
{
    const QList<SessionEvent> &events = state.events();
    return std::any_of(events.cbegin(), events.cend(), [&](const SessionEvent &event) {
        const auto *chunk = event.as<TranscriptionChunkEvent>();
        return chunk && chunk->text == text;
    });
}

class AppStateFullDiskEnd : public AppStateFullDisk
{
protected:
    // No byte more fits anywhere, not even behind the log's last line.
    void fillEverything()
    {
        fillDisk();
        writeUntilFull(log(), O_APPEND);
    }
};

// The phone hears 500 for an announcement that is not in the log, as for a photo; the words not
// yet confirmed at a stop stay in the live view, and the panel says they were not saved.
TEST_F(AppStateFullDiskEnd, AnAnnouncementOrTheWordsOfAStopThatCannotBeStoredSaySo)
{
    CompanionServer &server = *app->companionServer();
    app.transcriber()->partial(QStringLiteral("words not yet confirmed"));
    fillEverything();

    EXPECT_EQ(server.onPhotoMetadata(QStringLiteral("IMG_0001.jpg")), CompanionServer::Delivery::failed);
    EXPECT_EQ(app->sessionError(), "The photo could not be saved: " + kFull);

    app->stopSession();
    EXPECT_TRUE(app->sessionError().startsWith("Failed to save transcription: ")) << app->sessionError().toStdString();
    EXPECT_TRUE(app->sessionError().endsWith(kFull)) << app->sessionError().toStdString();
    EXPECT_TRUE(viewHolds(app.state(), QStringLiteral("words not yet confirmed")));
    EXPECT_FALSE(contents(log()).contains("IMG_0001.jpg"));
    EXPECT_FALSE(contents(log()).contains("words not yet confirmed"));
}

TEST_F(AppStateFullDiskEnd, TheWordsWrittenWhenTheAudioServerGoesThatCannotBeStoredSaySo)
{
    app.transcriber()->partial(QStringLiteral("words not yet confirmed"));
    fillEverything();
    app.audio->loseServer();
    ASSERT_TRUE(app.waitFor([&] { return app->sessionError().startsWith("Failed to save transcription: "); }))
        << app->sessionError().toStdString();
    EXPECT_TRUE(app->sessionError().endsWith(kFull)) << app->sessionError().toStdString();
    EXPECT_TRUE(viewHolds(app.state(), QStringLiteral("words not yet confirmed")));
    EXPECT_TRUE(app->isRecording());
}

// The log's end fits behind its last line, a new file does not: the session looks finished and
// has no transcript. The next launch, with space again, writes the one finalize would have.
TEST_F(AppStateFullDiskEnd, ATranscriptTheFullDiskKeptFromBeingWrittenIsWrittenAtTheNextLaunch)
{
    app.speak(QStringLiteral("we ship the release on friday"));
    app->stopSession();
    fillDisk();
    app->finalizeSession();
    ASSERT_EQ(app->sessionError(), "Session.md could not be written: " + kFull);
    ASSERT_TRUE(contents(log()).contains(R"("type":"session_end")"));
    const QString transcript = session.directory + "/Session.md";
    ASSERT_FALSE(QFileInfo::exists(transcript));

    freeSpace();
    AppStateHarness nextLaunch({{QStringLiteral("storageRoot"), app.root()}});
    nextLaunch.checkForInterruptedSessions();
    EXPECT_TRUE(nextLaunch->interruptedSessionDirs().isEmpty());
    const QString dataPath = QDir(app.root()).relativeFilePath(log());
    EXPECT_EQ(contents(transcript), "---\ndata: \"" + dataPath.toUtf8() + "\"\n---\n\n\nwe ship the release on friday\n");
}

} // namespace
