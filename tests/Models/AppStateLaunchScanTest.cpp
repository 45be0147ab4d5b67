// The scan of the session logs at launch: a session that ended without its transcript (killed
// between the log's end and Session.md) gets it, as finalize would have written it, and what its
// interrupted writes left is removed; a log in the form of anything but a file is passed over;
// and a scan stuck in the file system does not keep the program from quitting.
#include "support/AppStateHarness.h"
#include "support/HeldLaunchScan.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kStart =
    R"({"audio_source":"Desk Microphone","hushengine_model":"m","language":"en","status":"recording","timestamp":"2026-01-05T10:00:00Z","title":"Standup","topic":"Work","type":"session_start","version":1})";
const QByteArray kEnd = R"({"duration_seconds":60,"status":"completed","timestamp":"2026-01-05T10:01:00Z","type":"session_end"})";

QByteArray chunk(const QByteArray &text)
{
    return R"({"confidence":0.9,"source":"mic","text":")" + text + R"(","timestamp":"2026-01-05T10:00:05Z","type":"transcription_chunk"})";
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class AppStateLaunchScan : public ::testing::Test
{
protected:
    QString data(const QString &session) const { return app.root() + "/data/Work/" + session; }
    QString sessions(const QString &session) const { return app.root() + "/sessions/Work/" + session; }
    void writeLog(const QString &session, const QList<QByteArray> &lines)
    {
        writeFile(data(session) + "/session.jsonl", lines.join('\n') + '\n');
    }

    AppStateHarness app;
};

TEST_F(AppStateLaunchScan, AnEndedSessionWithoutItsTranscriptGetsItAndWhatItsWritesLeftGoes)
{
    const QString ended = QStringLiteral("2026-01-05_100000_Standup_ab12");
    // A repeated chunk, which the transcript leaves out, and an agent's line that does not decode.
    writeLog(ended, {kStart, chunk("we ship the release on friday"), chunk("we ship the release on friday"),
                     R"({"type":"agent_note","text":)", chunk("then we rest"),
                     R"({"text":"check the build","timestamp":"2026-01-05T10:00:30Z","type":"user_note"})", kEnd});
    writeFile(sessions(ended) + "/.Session.md.k3x9ab.tmp", "---\ndata: \"da"); // a write cut short
    writeFile(sessions(ended) + "/images/.pallwyn-0a1b2c3d.tmp", "half a photo");
    writeFile(sessions(ended) + "/images/IMG_0001.jpg", "a photo");
    writeFile(sessions(ended) + "/.notes", "the person's own");
    // The person removed this one's transcript folder: it stays removed.
    const QString removed = QStringLiteral("2026-01-05_110000_Removed_cd34");
    writeLog(removed, {kStart, kEnd});
    // Transcripts already there are never replaced.
    const QString written = QStringLiteral("2026-01-05_120000_Written_ef56");
    writeLog(written, {kStart, kEnd});
    writeFile(sessions(written) + "/Session.md", "edited by hand");
    // Interrupted: no end, so no transcript either; it is listed as ever.
    const QString interrupted = QStringLiteral("2026-01-05_130000_Open_gh78");
    writeLog(interrupted, {kStart, chunk("half a sentence")});
    ASSERT_TRUE(QDir().mkpath(sessions(interrupted) + "/images"));

    app.checkForInterruptedSessions();

    EXPECT_EQ(app->interruptedSessionDirs(), QStringList{data(interrupted)});
    EXPECT_EQ(contents(sessions(ended) + "/Session.md"),
              "---\ndata: \"data/Work/2026-01-05_100000_Standup_ab12/session.jsonl\"\n---\n\n\n"
              "we ship the release on friday then we rest\n\n"
              "> check the build\n");
    EXPECT_EQ(entries(sessions(ended)), QStringList({".notes", "Session.md", "images"}));
    EXPECT_EQ(entries(sessions(ended) + "/images"), QStringList{"IMG_0001.jpg"});
    EXPECT_FALSE(QFileInfo::exists(sessions(removed)));
    EXPECT_EQ(contents(sessions(written) + "/Session.md"), "edited by hand");
    EXPECT_EQ(entries(sessions(interrupted)), QStringList{"images"});
}

// A FIFO in a log's place would block the scan for good (and with it the quit); a link is not
// the session's own file. Neither is read, and the scan goes on with the next log.
TEST_F(AppStateLaunchScan, ALogThatIsNotAFileIsPassedOverWithoutWaiting)
{
    const QString interrupted = QStringLiteral("2026-01-05_100000_Open_ab12");
    writeLog(interrupted, {kStart});
    const QString pipe = data(QStringLiteral("2026-01-05_110000_Pipe_cd34")) + "/session.jsonl";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pipe).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = data(QStringLiteral("2026-01-05_120000_Link_ef56")) + "/session.jsonl";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_TRUE(QFile::link(data(interrupted) + "/session.jsonl", link));

    bool done = false;
    app->checkForInterruptedSessions([&] { done = true; });
    const bool finished = app.waitFor([&] { return done; });
    if (!finished) // a writer of our own lets a scan stuck on the pipe go on, so that the test ends
        ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(finished) << "the scan waited for a writer of the pipe";
    EXPECT_EQ(app->interruptedSessionDirs(), QStringList{data(interrupted)});
}

TEST_F(AppStateLaunchScan, AQuitDoesNotWaitForAScanStuckInTheFileSystem)
{
    const QString session = data(QStringLiteral("2026-01-05_100000_Open_ab12"));
    writeLog(QStringLiteral("2026-01-05_100000_Open_ab12"), {kStart});
    HeldLaunchScan held(app, session);
    app->checkForInterruptedSessions();
    ASSERT_TRUE(held.waitUntilHeld());

    app.destroyState();
    EXPECT_FALSE(held.passed()) << "the state went only once the scan had gone on";

    // Let the scan end before the test does.
    held.release();
    EXPECT_TRUE(app.waitFor([&] { return held.passed(); }));
}

} // namespace
