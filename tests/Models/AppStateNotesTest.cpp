#include "Extensions/DateFormatters.h"
#include "Extensions/Storage.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AppStateNotes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.loadModel();
        app.startSession();
        images = app->currentSession()->directory + "/images";
    }

    // The log's lines after the session start, as "type value" texts.
    QStringList written() const
    {
        QStringList lines;
        for (const QVariantMap &line : app.logLines().mid(1)) {
            const QString type = line["type"].toString();
            const QString value = type == "user_note"         ? line["text"].toString()
                                  : type == "photo_delivered" ? line["ref"].toString()
                                                              : line["filename"].toString();
            lines.append(type + " " + value);
        }
        return lines;
    }

    void takeScreenshot(const QByteArray &png)
    {
        bool done = false;
        app->captureFullScreenshot([&] { done = true; });
        app.screen->finish(png);
        ASSERT_TRUE(done);
    }

    AppStateHarness app;
    QString images;
};

TEST_F(AppStateNotes, NotesAreWrittenUntrimmedAndBlankOnesDropped)
{
    app->insertNote(QStringLiteral(" \n\t "));
    app->insertNote(QStringLiteral("  keep the spaces \n"));
    EXPECT_EQ(written(), QStringList{"user_note   keep the spaces \n"});
    app->stopSession();
    app->insertNote(QStringLiteral("after the stop"));
    EXPECT_EQ(written().size(), 1);
}

TEST_F(AppStateNotes, ScreenshotsAreNumberedAndTheCheckmarkOutlastsTheLast)
{
    takeScreenshot(tinyPng(1));
    EXPECT_TRUE(app->screenshotSuccess());
    app.scheduler.advance(1s);
    takeScreenshot(tinyPng(2));
    app.scheduler.advance(1s);
    EXPECT_TRUE(app->screenshotSuccess()); // 2 s after the first, 1 s after the second
    app.scheduler.advance(500ms);
    EXPECT_FALSE(app->screenshotSuccess());

    EXPECT_EQ(written(), (QStringList{"screenshot screenshot_001.png", "screenshot screenshot_002.png"}));
    EXPECT_EQ(contents(images + "/screenshot_001.png"), tinyPng(1));
    EXPECT_EQ(contents(images + "/screenshot_002.png"), tinyPng(2));
}

TEST_F(AppStateNotes, AFailedOrEmptyCaptureShowsNothing)
{
    bool done = false;
    app->captureFullScreenshot([&] { done = true; });
    app.screen->fail(std::make_exception_ptr(Error("X11", 1, "The screen could not be grabbed")));
    EXPECT_TRUE(done);
    app->captureFullScreenshot();
    app.screen->finish(std::nullopt); // no display
    EXPECT_FALSE(app->screenshotSuccess());
    EXPECT_TRUE(app->sessionError().isNull());
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(QDir(images).isEmpty());

    app->stopSession();
    app->captureFullScreenshot();
    EXPECT_EQ(app.screen->pendingCount(), 0);
}

// Where the desktop was asked and took no picture, or has no way to take one, the panel says so,
// until a screenshot works.
TEST_F(AppStateNotes, AScreenshotTheDesktopDidNotTakeIsSaidInThePanel)
{
    const auto failWith = [this](ScreenCapturer::Failure failure) {
        app->captureFullScreenshot();
        app.screen->fail(
            std::make_exception_ptr(Error(ScreenCapturer::errorDomain, int(failure), "no picture")));
    };
    failWith(ScreenCapturer::Failure::notTaken);
    EXPECT_EQ(app->sessionError(), QStringLiteral("The screenshot was not taken."));
    failWith(ScreenCapturer::Failure::unavailable);
    EXPECT_EQ(app->sessionError(), QStringLiteral("Screenshots are not available on this desktop."));
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(QDir(images).isEmpty());
    EXPECT_FALSE(app->screenshotSuccess());

    takeScreenshot(tinyPng());
    EXPECT_TRUE(app->sessionError().isNull());
    EXPECT_EQ(written(), QStringList{"screenshot screenshot_001.png"});
}

// The capturer hears whether the picture was stored: where it was not, a desktop that handed it
// over as a file keeps that file, the person's only copy.
TEST_F(AppStateNotes, TheCapturerHearsWhetherTheScreenshotWasStored)
{
    app->captureFullScreenshot();
    EXPECT_TRUE(app.screen->finish(tinyPng(1)));

    QDir(images).removeRecursively();
    QFile blocker(images); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app->captureFullScreenshot();
    EXPECT_FALSE(app.screen->finish(tinyPng(2)));
    EXPECT_EQ(app->sessionError(), QStringLiteral("The screenshot could not be saved: Not a directory"));
    EXPECT_EQ(written(), QStringList{"screenshot screenshot_001.png"});
}

// A capture that ends after its session did leaves the image with that session and writes no
// event into another session's log.
TEST_F(AppStateNotes, ACaptureThatOutlivesItsSessionStaysWithIt)
{
    app->captureFullScreenshot();
    app->stopSession();
    app->finalizeSession();
    app.startSession(QStringLiteral("Next"), QStringLiteral("Untitled"));
    EXPECT_TRUE(app.screen->finish(tinyPng())) << "stored, with the session it was taken in";
    EXPECT_TRUE(QFileInfo::exists(images + "/screenshot_001.png"));
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(AppStateNotes, PastedImagesAreNumberedOnTheirOwn)
{
    takeScreenshot(tinyPng(1));
    app->pasteImage(); // nothing on the clipboard
    app.pasteboard->image = tinyPng(7);
    app->pasteImage();
    app->pasteImage();
    EXPECT_EQ(written(), (QStringList{"screenshot screenshot_001.png", "pasted_image pasted_001.png",
                                      "pasted_image pasted_002.png"}));
    EXPECT_EQ(contents(images + "/pasted_002.png"), tinyPng(7));

    app->stopSession();
    app->pasteImage();
    EXPECT_EQ(written().size(), 3);
}

// MARK: - Companion callbacks

TEST_F(AppStateNotes, CompanionNotesAndAnnouncementsWhileRecording)
{
    CompanionServer &server = *app->companionServer();
    // Written before the callback returns, so before the server answers.
    EXPECT_EQ(server.onNoteReceived(QStringLiteral("from the phone")), CompanionServer::Delivery::handled);
    EXPECT_EQ(written(), QStringList{"user_note from the phone"});
    server.onPhotoMetadata(QStringLiteral("IMG_0001.HEIC"));
    EXPECT_EQ(written(), (QStringList{"user_note from the phone", "photo_pending IMG_0001.HEIC"}));
    EXPECT_EQ(app.logLines().last()["source"], "iphone");

    // No session records: the note is dropped, and the phone still hears success.
    app->stopSession();
    EXPECT_EQ(server.onNoteReceived(QStringLiteral("too late")), CompanionServer::Delivery::handled);
    server.onPhotoMetadata(QStringLiteral("IMG_0002.HEIC"));
    ASSERT_TRUE(processPostedEvents()); // anything the callbacks queued for later has run
    EXPECT_EQ(written().size(), 2);
}

TEST_F(AppStateNotes, APhotoSentTwiceReplacesTheFirstAndAMissingFolderIsMadeAgain)
{
    CompanionServer &server = *app->companionServer();
    QDir(images).removeRecursively();
    server.onPhotoReceived(QStringLiteral("IMG_0001.jpg"), QByteArray("first"));
    server.onPhotoReceived(QStringLiteral("IMG_0001.jpg"), QByteArray("second"));
    EXPECT_EQ(written(), (QStringList{"photo_delivered IMG_0001.jpg", "photo_delivered IMG_0001.jpg"}));
    EXPECT_EQ(contents(images + "/IMG_0001.jpg"), "second");
}

// Percent signs in a phone's file name are text: the file, the event and the log line carry the
// name as it was sent.
TEST_F(AppStateNotes, APhotoNamedWithPercentSignsIsSavedAndLoggedAsItself)
{
    const QStringList names{"%2e%2e%2fpct.png", "%1 %2.png"};
    testing::internal::CaptureStderr();
    for (const QString &name : names)
        app->companionServer()->onPhotoReceived(name, QByteArray("photo bytes"));
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    for (const QString &name : names) {
        EXPECT_TRUE(log.contains("[CompanionServer] Saved photo: " + name + " (11 bytes)\n")) << log.toStdString();
        EXPECT_EQ(contents(images + "/" + name), "photo bytes");
    }
    EXPECT_EQ(written(), (QStringList{"photo_delivered %2e%2e%2fpct.png", "photo_delivered %1 %2.png"}));
}

// A phone photo never destroys an image the application made: it gets the next free name, and
// the event names the file really written.
TEST_F(AppStateNotes, APhotoNamedLikeOurScreenshotGetsTheNextFreeName)
{
    takeScreenshot(tinyPng(1));
    app.pasteboard->image = tinyPng(2);
    app->pasteImage();
    QFile taken(images + "/screenshot_001-2.png");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    CompanionServer &server = *app->companionServer();
    server.onPhotoReceived(QStringLiteral("screenshot_001.png"), QByteArray("phone"));
    server.onPhotoReceived(QStringLiteral("pasted_001.png"), QByteArray("phone too"));
    EXPECT_EQ(contents(images + "/screenshot_001.png"), tinyPng(1));
    EXPECT_EQ(contents(images + "/pasted_001.png"), tinyPng(2));
    EXPECT_EQ(contents(images + "/screenshot_001-3.png"), "phone");
    EXPECT_EQ(contents(images + "/pasted_001-2.png"), "phone too");
    EXPECT_EQ(written().mid(2), (QStringList{"photo_delivered screenshot_001-3.png", "photo_delivered pasted_001-2.png"}));
}

TEST_F(AppStateNotes, APhotoThatCannotBeSavedWritesNoEventAndSaysSo)
{
    QDir(images).removeRecursively();
    QFile blocker(images); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(app->companionServer()->onPhotoReceived(QStringLiteral("IMG_0001.jpg"), QByteArray("bytes")),
              CompanionServer::Delivery::failed);
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(app->sessionError(), QStringLiteral("The photo could not be saved: Not a directory"));

    app->stopSession();
    EXPECT_EQ(app->companionServer()->onPhotoReceived(QStringLiteral("IMG_0002.jpg"), QByteArray("bytes")),
              CompanionServer::Delivery::handled);
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(AppStateNotes, SessionInformationOnlyWhileRecording)
{
    const auto provider = app->companionServer()->sessionInfoProvider;
    app.scheduler.advance(2500ms);
    const std::optional<QVariantMap> info = provider();
    ASSERT_TRUE(info);
    const Session &session = *app->currentSession();
    EXPECT_EQ(info->keys(), (QStringList{"elapsedSeconds", "isRecording", "sessionId", "startTime", "title", "topic"}));
    EXPECT_EQ((*info)["sessionId"].toString(), session.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ((*info)["title"], "Untitled");
    EXPECT_EQ((*info)["topic"], "Untitled");
    EXPECT_EQ((*info)["startTime"], iso8601Formatter().string(session.created));
    EXPECT_EQ((*info)["isRecording"], true);
    EXPECT_EQ((*info)["elapsedSeconds"], 2);

    app->stopSession(); // the sheet is up: the phone sees no session
    EXPECT_FALSE(provider());
    app->finalizeSession();
    EXPECT_FALSE(provider());
}

// MARK: - Storage root and coding agent

TEST_F(AppStateNotes, TheStorageRootMovesOnlyWhenNoSessionIsOpen)
{
    QTemporaryDir elsewhere;
    const QString newRoot = elsewhere.path() + "/Pallwyn";
    EXPECT_FALSE(app->changeStorageRoot(newRoot).failure.isNull()); // recording
    app->stopSession();
    EXPECT_FALSE(app->changeStorageRoot(newRoot).failure.isNull()); // its sheet is up
    app->finalizeSession();
    EXPECT_EQ(app->changeStorageRoot(newRoot), StorageRootMover::Result{});
    EXPECT_EQ(Storage::pallwynRoot(), newRoot);
    EXPECT_EQ(app->storageRootDisplay(), Storage::storageRootDisplay());
    EXPECT_TRUE(QFileInfo(newRoot + "/sessions/Untitled").isDir());
}

TEST_F(AppStateNotes, TheSessionFolderOpensInTheFileManager)
{
    app->openSessionInFinder();
    ASSERT_EQ(app.urls->opened.size(), 1);
    EXPECT_EQ(app.urls->opened[0], QUrl::fromLocalFile(app->currentSession()->directory));
    app->stopSession();
    app->finalizeSession();
    app->openSessionInFinder();
    EXPECT_EQ(app.urls->opened.size(), 1);
}

} // namespace
