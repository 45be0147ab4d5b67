#include "Extensions/Error.h"
#include "Services/Screenshot/ScreenshotService.h"
#include "support/FakeScreenCapturer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = ScreenshotService::ImageKind;

void touch(const QDir &folder, const QString &name)
{
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QByteArray contents(const QDir &folder, const QString &name)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names in a folder and the next screenshot name they give.
TEST(ScreenshotServiceNames, NextScreenshotNameFromTheFolder)
{
    struct Case
    {
        QStringList present;
        const char *next;
    };
    const Case cases[] = {
        {{}, "screenshot_001.png"},
        {{"screenshot_001.png", "screenshot_002.png", "screenshot_12.png"}, "screenshot_013.png"},
        {{"screenshot_abc.png", "screenshot_.png", "screenshot_1.PNG", "Screenshot_5.png", "screenshot_3.png.bak",
          "screenshot_ 4.png", "screenshot_4 .png", "screenshot_+-4.png", "screenshot_4.5.png"},
         "screenshot_001.png"},
        {{"screenshot_0007.png"}, "screenshot_008.png"},
        {{"screenshot_+7.png"}, "screenshot_008.png"},
        {{"pasted_009.png"}, "screenshot_001.png"},
        {{"screenshot_999.png"}, "screenshot_1000.png"},
        {{"screenshot_-5.png"}, "screenshot_-04.png"},
        {{"screenshot_-150.png"}, "screenshot_-149.png"},
        {{".screenshot_4.png", "screenshot_5.png/"}, "screenshot_006.png"},
        // Out of the signed 64-bit range: the name does not count.
        {{"screenshot_9223372036854775808.png", "screenshot_2.png"}, "screenshot_003.png"},
        // The largest number: the next is written out, without failing.
        {{"screenshot_9223372036854775807.png"}, "screenshot_9223372036854775808.png"},
        {{"screenshot_-9223372036854775808.png"}, "screenshot_-9223372036854775807.png"},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        for (const QString &name : c.present) {
            if (name.endsWith(QLatin1Char('/')))
                QDir(folder.path()).mkdir(name.chopped(1)); // folders count as entries too
            else
                touch(QDir(folder.path()), name);
        }
        EXPECT_EQ(ScreenshotService::nextScreenshotFilename(folder.path()), QString::fromLatin1(c.next))
            << c.present.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(ScreenshotServiceNames, PastedImagesAreNumberedOnTheirOwnAndAMissingFolderIsEmpty)
{
    QTemporaryDir folder;
    touch(QDir(folder.path()), QStringLiteral("screenshot_041.png"));
    touch(QDir(folder.path()), QStringLiteral("pasted_2.png"));
    EXPECT_EQ(ScreenshotService::nextPastedFilename(folder.path()), "pasted_003.png");
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("images"));
    EXPECT_EQ(ScreenshotService::nextPastedFilename(missing), "pasted_001.png");
    EXPECT_EQ(ScreenshotService::nextScreenshotFilename(missing), "screenshot_001.png");
}

TEST(ScreenshotServiceFiles, WritesTheNextNameAndNeverReplacesAnImage)
{
    QTemporaryDir temporary;
    const QDir folder(temporary.path());
    EXPECT_EQ(ScreenshotService::writeImage(folder.path(), Kind::screenshot, tinyPng(1)), "screenshot_001.png");
    EXPECT_EQ(ScreenshotService::writeImage(folder.path(), Kind::screenshot, tinyPng(2)), "screenshot_002.png");
    EXPECT_EQ(ScreenshotService::writeImage(folder.path(), Kind::pasted, tinyPng(3)), "pasted_001.png");
    EXPECT_EQ(contents(folder, "screenshot_001.png"), tinyPng(1));
    EXPECT_EQ(contents(folder, "screenshot_002.png"), tinyPng(2));
    EXPECT_EQ(contents(folder, "pasted_001.png"), tinyPng(3));
}

// After the largest 64-bit number the names that do not count may be taken too: they are
// stepped over, never replaced.
TEST(ScreenshotServiceFiles, TakesTheFollowingNumberWhenTheNameIsTaken)
{
    QTemporaryDir temporary;
    const QDir folder(temporary.path());
    touch(folder, QStringLiteral("screenshot_9223372036854775807.png"));
    QFile taken(folder.filePath(QStringLiteral("screenshot_9223372036854775808.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    EXPECT_EQ(ScreenshotService::writeImage(folder.path(), Kind::screenshot, tinyPng()),
              "screenshot_9223372036854775809.png");
    EXPECT_EQ(contents(folder, "screenshot_9223372036854775808.png"), "someone else's");
}

TEST(ScreenshotServiceFiles, AFolderThatCannotTakeTheFileThrows)
{
    QTemporaryDir temporary;
    // A folder that is gone is made again; one below a file cannot be.
    QFile file(QDir(temporary.path()).filePath(QStringLiteral("a file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(ScreenshotService::writeImage(file.fileName() + QStringLiteral("/images"), Kind::screenshot, tinyPng()),
                 Error);
}

} // namespace
