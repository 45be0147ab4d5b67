// Moves on a file system whose rename knows no flags: the test runs with a preloaded renameat2 that
// refuses RENAME_NOREPLACE with EINVAL, as NFS and FUSE file systems without rename2 do.
#include "Extensions/Error.h"
#include "Extensions/FileMover.h"
#include "Services/Session/SessionStore.h"
#include "support/AppStateHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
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
    }

    QString path(const QString &name) const { return m_root.path() + "/" + name; }

    QTemporaryDir m_root;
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
            if (!toFileBefore.isEmpty())
                EXPECT_EQ(contents(path("to")), toFileBefore);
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

} // namespace
