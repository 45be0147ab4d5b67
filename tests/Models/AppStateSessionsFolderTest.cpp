// What a session writes into its transcript folder (the sessions side) arrives there whatever
// became of the folder while recording, and under every name the phone may send.
#include "support/AppStateHarness.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class AppStateSessionsFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.loadModel();
        app.startSession();
        session = *app->currentSession();
        images = session.directory + "/images";
    }

    AppStateHarness app;
    Session session;
    QString images;
};

// Removed by the person (or a clean-up) while the session records: every write makes the folders
// again, and the transcript at the end holds what came after.
TEST_F(AppStateSessionsFolder, ARemovedFolderIsMadeAgainByEveryWriteIntoIt)
{
    CompanionServer &server = *app->companionServer();
    const struct
    {
        const char *what;
        std::function<void()> write;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"a screenshot",
         [&] {
             app->captureFullScreenshot();
             app.screen->finish(tinyPng(1));
             EXPECT_TRUE(app->screenshotSuccess());
         },
         "screenshot_001.png", tinyPng(1)},
        {"a pasted image",
         [&] {
             app.pasteboard->image = tinyPng(2);
             app->pasteImage();
         },
         "pasted_001.png", tinyPng(2)},
        {"a photo", [&] { EXPECT_EQ(server.onPhotoReceived("IMG_0001.jpg", "a photo"), CompanionServer::Delivery::handled); },
         "IMG_0001.jpg", "a photo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(session.directory).removeRecursively());
        c.write();
        EXPECT_EQ(contents(images + "/" + c.file), c.bytes);
        EXPECT_TRUE(app->sessionError().isEmpty()) << app->sessionError().toStdString();
    }

    ASSERT_TRUE(QDir(session.directory).removeRecursively());
    app->stopSession();
    app->finalizeSession();
    EXPECT_TRUE(app->sessionError().isEmpty()) << app->sessionError().toStdString();
    const QByteArray transcript = contents(session.directory + "/Session.md");
    for (const auto &c : cases)
        EXPECT_TRUE(transcript.contains("](images/" + c.file.toUtf8() + ")")) << c.what << "\n" << transcript.toStdString();
}

// The phone may send any name a file can have; a photo of the longest one is saved too.
TEST_F(AppStateSessionsFolder, APhotoUnderTheLongestNameAFileCanHaveIsSaved)
{
    const QString name = QString(NAME_MAX - 4, QLatin1Char('p')) + ".jpg";
    EXPECT_EQ(app->companionServer()->onPhotoReceived(name, "a photo"), CompanionServer::Delivery::handled);
    EXPECT_EQ(contents(images + "/" + name), "a photo");
    EXPECT_EQ(app.logLines().last()["ref"], name);
}

} // namespace
