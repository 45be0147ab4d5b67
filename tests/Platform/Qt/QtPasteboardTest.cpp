#include "Platform/Qt/QtPasteboard.h"
#include "support/ClipboardFixtures.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using namespace ClipboardFixtures;

QSize pngSize(const std::optional<QByteArray> &png)
{
    return png ? QImage::fromData(*png, "PNG").size() : QSize();
}

class QtPasteboardTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    QtPasteboard pasteboard;
};

TEST_F(QtPasteboardTest, ImageDataIsAnImageAlsoBesideText)
{
    for (bool withText : {false, true}) {
        putImage(withText);
        EXPECT_TRUE(pasteboard.hasImage());
        EXPECT_EQ(pngSize(pasteboard.imagePng()), QSize(4, 3));
    }
}

TEST_F(QtPasteboardTest, TextAloneIsNoImage)
{
    putText("just words");
    EXPECT_FALSE(pasteboard.hasImage());
    EXPECT_FALSE(pasteboard.imagePng());
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(pasteboard.hasImage());
}

TEST_F(QtPasteboardTest, FilesCountByTheirContentType)
{
    const QString image = writeImageFile(folder.path());
    const QString text = writeTextFile(folder.path());
    const QString missing = folder.filePath("gone.png");
    const struct
    {
        const char *what;
        QStringList files;
        bool isImage;
    } cases[] = {
        {"an image file", {image}, true},
        {"a text file", {text}, false},
        {"a missing file", {missing}, false},
        {"a text file, then an image file", {text, image}, true},
    };
    for (const auto &c : cases) {
        putFiles(c.files);
        EXPECT_EQ(pasteboard.hasImage(), c.isImage) << c.what;
        EXPECT_EQ(pngSize(pasteboard.imagePng()), c.isImage ? QSize(5, 2) : QSize()) << c.what;
    }
}

TEST_F(QtPasteboardTest, AFileNamedAsAnImageThatDoesNotLoadGivesNoData)
{
    const QString broken = folder.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n not really");
    file.close();
    putFiles({broken});
    EXPECT_FALSE(pasteboard.imagePng());
}

} // namespace
