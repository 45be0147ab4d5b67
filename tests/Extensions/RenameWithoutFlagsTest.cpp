// Moves and new files on a file system whose rename knows no flags: the test runs with a preloaded
// renameat2 that refuses RENAME_NOREPLACE with EINVAL, as NFS and FUSE file systems without rename2
// do, and, where a test switches it on, with links refused as well (FUSE file systems without hard
// links).
#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/FileMover.h"
#include "Services/Session/SessionStore.h"
#include "support/AppStateHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The error code of a refused move, 0 when it went through.
int moveError(const QString &from, const QString &to)
{
    try {
        FileMover::renameWithoutReplacing(from, to);
        return 0;
    } catch (const Error &error) {
        return error.code();
    }
}

// Every name in the folder, hidden ones (a temporary file left behind) included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A switch of the preloaded library (tests/shims/NoRenameFlags.cpp); null without it.
template <typename Argument> void (*shimSwitch(const char *name))(Argument)
{
    return reinterpret_cast<void (*)(Argument)>(::dlsym(RTLD_DEFAULT, name));
}

class RenameWithoutFlags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the preloaded library this test would prove nothing.
        const QByteArray from = QFile::encodeName(path("probe")), to = QFile::encodeName(path("probed"));
        writeFile(path("probe"), "x");
        errno = 0;
        ASSERT_EQ(::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE), -1);
        ASSERT_EQ(errno, EINVAL) << "renameat2 is not the preloaded one";
        ASSERT_TRUE(m_refuseLinks && m_failFsyncOf) << "the preloaded library has no switches";
        QFile::remove(path("probed"));
    }

    void TearDown() override
    {
        if (m_refuseLinks && m_failFsyncOf) {
            m_refuseLinks(0);
            m_failFsyncOf("");
        }
    }

    QString path(const QString &name) const { return m_root.path() + "/" + name; }

    // link and linkat fail with error from now on; 0 allows them again.
    void refuseLinks(int error) { m_refuseLinks(error); }
    // fsync of a file of that name fails with EIO from now on.
    void failFsyncOf(const char *name) { m_failFsyncOf(name); }

    QTemporaryDir m_root;

private:
    void (*m_refuseLinks)(int) = shimSwitch<int>("pallwyn_shim_refuse_links");
    void (*m_failFsyncOf)(const char *) = shimSwitch<const char *>("pallwyn_shim_fail_fsync_of");
};

TEST_F(RenameWithoutFlags, MovesFoldersAndFilesButNeverOverWhatStandsThere)
{
    const struct
    {
        const char *what;
        std::function<void()> prepare; // makes "from" and whatever stands at "to"
        int error;
        QByteArray fromHolds; // what from/inner (a folder) or from (a file) holds afterwards, at whichever place
    } cases[] = {
        {"a folder to a free name", [&] { writeFile(path("from/inner"), "moved"); }, 0, "moved"},
        {"a folder onto an empty folder",
         [&] {
             writeFile(path("from/inner"), "stays");
             QDir().mkpath(path("to"));
         },
         EEXIST, "stays"},
        {"a folder onto a file",
         [&] {
             writeFile(path("from/inner"), "stays");
             writeFile(path("to"), "theirs");
         },
         EEXIST, "stays"},
        {"a file to a free name", [&] { writeFile(path("from"), "moved"); }, 0, "moved"},
        {"a file onto a file",
         [&] {
             writeFile(path("from"), "stays");
             writeFile(path("to"), "theirs");
         },
         EEXIST, "stays"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("from")).removeRecursively();
        QFile::remove(path("from"));
        QDir(path("to")).removeRecursively();
        QFile::remove(path("to"));
        c.prepare();
        const bool folder = QFileInfo(path("from")).isDir();
        const QStringList toBefore = QDir(path("to")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QByteArray toFileBefore = QFileInfo(path("to")).isFile() ? contents(path("to")) : QByteArray();

        EXPECT_EQ(moveError(path("from"), path("to")), c.error);
        const QString place = c.error == 0 ? path("to") : path("from");
        EXPECT_EQ(contents(folder ? place + "/inner" : place), c.fromHolds);
        if (c.error == 0) {
            EXPECT_FALSE(FileMover::itemExists(path("from")));
        } else {
            EXPECT_EQ(QDir(path("to")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), toBefore);
            if (!toFileBefore.isEmpty()) {
                EXPECT_EQ(contents(path("to")), toFileBefore);
            }
        }
    }
}

// Add on the end-of-session sheet moves both of the session's folders, and the log, open all the
// while, takes the end event at its new place.
TEST_F(RenameWithoutFlags, AddMovesTheSessionAndItsLog)
{
    AppStateHarness app;
    app.loadModel();
    app.startSession();
    app->insertNote(QStringLiteral("before the move"));
    app->stopSession();
    const Session started = *app->currentSession();
    const QString moved = app->renameSession(QStringLiteral("Standup"), QStringLiteral("Work"));

    EXPECT_TRUE(app->sessionError().isNull()) << app->sessionError().toStdString();
    const QString name = QFileInfo(moved).fileName();
    EXPECT_EQ(moved, app.root() + "/sessions/Work/" + name);
    EXPECT_FALSE(FileMover::itemExists(started.directory));
    EXPECT_FALSE(FileMover::itemExists(started.dataDirectory));
    EXPECT_TRUE(QFileInfo(moved + "/images").isDir());
    const QList<SessionEvent> log =
        SessionStore().loadEvents(app.root() + "/data/Work/" + name + "/session.jsonl");
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1].as<UserNoteEvent>()->text, "before the move");
    EXPECT_EQ(log[2].as<SessionEndEvent>()->imagesDir, "sessions/Work/" + name + "/images");
    EXPECT_TRUE(contents(moved + "/Session.md").contains("before the move"));
}

// Without links as well, a file that must be new is still written, whole, and still never over
// anything: the errors such file systems give for a link all lead there.
TEST_F(RenameWithoutFlags, WithoutLinksNewFilesAreWrittenWholeAndNothingIsReplaced)
{
    const struct
    {
        const char *what;
        int error;
    } fileSystems[] = {
        {"links not permitted", EPERM}, {"links not supported", EOPNOTSUPP}, {"no link call", ENOSYS}};
    for (const auto &fileSystem : fileSystems) {
        SCOPED_TRACE(fileSystem.what);
        QDir(path("files")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("files")));
        refuseLinks(fileSystem.error);

        EXPECT_TRUE(DurableFile::writeNew(path("files/new"), "whole"));
        EXPECT_EQ(contents(path("files/new")), "whole");
        EXPECT_FALSE(DurableFile::writeNew(path("files/new"), "another"));
        EXPECT_EQ(contents(path("files/new")), "whole");

        writeFile(path("files/other"), "other");
        EXPECT_NE(moveError(path("files/other"), path("files/new")), 0);
        EXPECT_EQ(contents(path("files/new")), "whole");
        EXPECT_EQ(contents(path("files/other")), "other");

        DurableFile::writeReplacing(path("files/other"), "replaced");
        EXPECT_EQ(contents(path("files/other")), "replaced");
        EXPECT_EQ(entries(path("files")), (QStringList{"new", "other"})) << "no temporary file left behind";
    }
}

TEST_F(RenameWithoutFlags, WithoutLinksANewFileThatFailsToBeWrittenIsNotLeftBehind)
{
    ASSERT_TRUE(QDir().mkpath(path("files")));
    refuseLinks(EPERM);
    failFsyncOf("new");
    try {
        DurableFile::writeNew(path("files/new"), "never on disk");
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        EXPECT_EQ(error.code(), EIO);
    }
    EXPECT_TRUE(entries(path("files")).isEmpty());
}

// A session on such a file system: the instructions beside its log, its screenshots, pasted images
// and photos, and the coding agent's instructions are all written.
TEST_F(RenameWithoutFlags, WithoutLinksASessionStoresEveryFile)
{
    refuseLinks(EPERM);
    AppStateHarness app;
    app.loadModel();
    app.startSession();
    const Session session = *app->currentSession();
    const QString images = session.directory + "/images";
    EXPECT_EQ(contents(session.dataDirectory + "/CLAUDE.md"),
              contents(QStringLiteral(PALLWYN_SOURCE_DIR
                                      "/tests/Services/Session/fixtures/session-data-instructions.md")));

    app->captureFullScreenshot();
    app.screen->finish(tinyPng(1));
    EXPECT_TRUE(app->screenshotSuccess());
    app.pasteboard->image = tinyPng(2);
    app->pasteImage();
    // A photo under the name of one of the session's own images is made new beside it.
    EXPECT_EQ(app->companionServer()->onPhotoReceived(QStringLiteral("screenshot_001.png"), "from the phone"),
              CompanionServer::Delivery::handled);
    EXPECT_TRUE(app->sessionError().isNull()) << app->sessionError().toStdString();
    EXPECT_EQ(contents(images + "/screenshot_001.png"), tinyPng(1));
    EXPECT_EQ(contents(images + "/pasted_001.png"), tinyPng(2));
    EXPECT_EQ(contents(images + "/screenshot_001-2.png"), "from the phone");
    EXPECT_EQ(entries(images), (QStringList{"pasted_001.png", "screenshot_001-2.png", "screenshot_001.png"}));
    EXPECT_EQ(app.logTypes(),
              (QStringList{"session_start", "screenshot", "pasted_image", "photo_delivered"}));

    ASSERT_TRUE(QFile::remove(session.dataDirectory + "/CLAUDE.md"));
    app->openSessionInClaudeCode();
    const QByteArray agentInstructions = contents(session.dataDirectory + "/CLAUDE.md");
    const QByteArray imagesFromData =
        "../../../sessions/Untitled/" + QFileInfo(session.directory).fileName().toUtf8() + "/images";
    EXPECT_TRUE(agentInstructions.startsWith("# Session Transcript Data\n")) << agentInstructions.toStdString();
    EXPECT_TRUE(agentInstructions.contains("\nScreenshots and pasted images are stored at: `" + imagesFromData + "`\n"));
}

} // namespace
