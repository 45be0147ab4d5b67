// A session on a small file system that fills up: what cannot be stored says so in the panel and
// leaves nothing half-written behind, and once space returns the session records on normally.
#include "App/AppDelegate.h"
#include "AppStateFullDiskFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

TEST_F(AppStateFullDisk, WhatCannotBeStoredSaysSoLeavesNothingBehindAndRecordingGoesOnOnceSpaceReturns)
{
    CompanionServer &server = *app->companionServer();
    ASSERT_EQ(server.onPhotoReceived(QStringLiteral("IMG_0001.jpg"), "the first photo"),
              CompanionServer::Delivery::handled);
    const QStringList imagesBefore = entries(images);
    const QList<QByteArray> linesBefore = logLines();
    const qsizetype eventsBefore = app->sessionStore()->events().size();
    // Longer than a page, so that part of each note still fits behind the log's last line.
    const QString longNote = QStringLiteral("a note longer than what is left ") + QString(8000, QLatin1Char('n'));
    const QString longPhoneNote = QStringLiteral("from the phone ") + QString(8000, QLatin1Char('p'));
    fillDisk();

    const QString full = QStringLiteral(": No space left on device");
    // Neighbouring rows differ in their message, so that each row shows its own.
    const struct
    {
        const char *what;
        std::function<void()> act;
        QString error;
    } cases[] = {
        {"a typed note", [&] { app->insertNote(longNote); }, "The note could not be saved" + full},
        {"a screenshot",
         [&] {
             takeScreenshot(tinyPng(1));
             EXPECT_FALSE(app->screenshotSuccess());
         },
         "The screenshot could not be saved" + full},
        {"a note from the phone",
         [&] { EXPECT_EQ(server.onNoteReceived(longPhoneNote), CompanionServer::Delivery::failed); },
         "The note could not be saved" + full},
        {"a pasted image",
         [&] {
             app.pasteboard->image = tinyPng(2);
             app->pasteImage();
         },
         "The pasted image could not be saved" + full},
        {"the same photo sent again",
         [&] {
             EXPECT_EQ(server.onPhotoReceived(QStringLiteral("IMG_0001.jpg"), "the second photo"),
                       CompanionServer::Delivery::failed);
         },
         "The photo could not be saved" + full},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(app->sessionError(), c.error);
        EXPECT_EQ(entries(images), imagesBefore); // no empty, partial or temporary file
        EXPECT_EQ(app->sessionStore()->events().size(), eventsBefore);
    }
    EXPECT_EQ(contents(images + "/IMG_0001.jpg"), "the first photo");
    EXPECT_TRUE(app->isRecording());

    freeSpace();
    app->insertNote(QStringLiteral("space is back"));
    takeScreenshot(tinyPng(3));
    EXPECT_TRUE(app->screenshotSuccess());
    EXPECT_EQ(contents(images + "/screenshot_001.png"), tinyPng(3));
    // The lines before stay as they were, no piece of a refused line is left, and the next events
    // follow on lines of their own: every line decodes.
    const QList<QByteArray> lines = logLines();
    ASSERT_EQ(lines.size(), linesBefore.size() + 2);
    EXPECT_EQ(lines.mid(0, linesBefore.size()), linesBefore);
    for (const QByteArray &line : lines)
        EXPECT_TRUE(QJsonDocument::fromJson(line).isObject()) << line.left(80).toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines[linesBefore.size()])["text"].toString(), "space is back");
    EXPECT_EQ(QJsonDocument::fromJson(lines.last())["filename"].toString(), "screenshot_001.png");
}

TEST_F(AppStateFullDisk, AStopWhoseEndCannotBeWrittenSaysSo)
{
    app->stopSession();
    fillDisk();
    // Another writer takes what is left behind the log's last line.
    const int log = ::open(QFile::encodeName(session.dataDirectory + "/session.jsonl").constData(),
                           O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    while (::write(log, "padding ", 8) > 0) {
    }
    ::close(log);
    app->finalizeSession();
    EXPECT_EQ(app->sessionError(), "The end of the session could not be written to its log: No space left on device\n"
                                   "Session.md could not be written: No space left on device");
    EXPECT_EQ(entries(session.directory), QStringList{"images"}); // no empty Session.md, no temporary file
    EXPECT_FALSE(app->currentSession());
}

// The storage root's instructions are written whole or not at all: an empty file left by a full
// disk would count as there for good, and the next start, with space again, writes the whole text.
TEST(StorageRootInstructionsOnAFullDisk, AreWrittenWholeOrNotAtAll)
{
    if (!kNoPrivateMounts.isEmpty())
        GTEST_SKIP() << "No private mount namespace for a small file system: " << kNoPrivateMounts.toStdString();
    QTemporaryDir root;
    const TmpfsMount disk(root.path(), TmpfsMount::writable, 1024);
    if (!disk.error().isEmpty())
        GTEST_SKIP() << "No small file system: " << disk.error().toStdString();
    const QString filler = root.filePath(QStringLiteral("filler"));
    fillFileSystem(filler);

    AppDelegate::ensureClaudeMd(root.path());
    EXPECT_EQ(entries(root.path()), QStringList{"filler"}); // no empty CLAUDE.md, no temporary file

    ASSERT_TRUE(QFile::remove(filler));
    AppDelegate::ensureClaudeMd(root.path());
    EXPECT_EQ(contents(root.filePath(QStringLiteral("CLAUDE.md"))),
              contents(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/fixtures/storage-root-instructions.md")));
}

} // namespace
