#pragma once

#include "Platform/ScreenCapturer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// Takes the still image of a screenshot (the display that shows the panel, without the
// application's own windows) and names and writes the image files of a session:
// "screenshot_%03d.png" and "pasted_%03d.png", one above the highest number in the folder.
//
// Thread: the main thread.
class ScreenshotService : public QObject
{
    Q_OBJECT

public:
    enum class ImageKind { screenshot, pasted };

    // capturer may be empty: every capture then ends with no image.
    explicit ScreenshotService(std::shared_ptr<ScreenCapturer> capturer, QObject *parent = nullptr);

    // The display as PNG data, nothing, or the capture's error; done runs once on the main thread.
    void captureFullScreen(ScreenCapturer::Completion done);

    // The next free name of the kind in the images folder: one above the highest number of the
    // names that count ("<prefix><signed 64-bit decimal>.png"), 1 when none counts; at least three
    // digits. A folder that cannot be listed counts as empty. Never fails, also above the largest
    // 64-bit number.
    static QString nextFilename(const QString &imagesFolder, ImageKind kind);
    static QString nextScreenshotFilename(const QString &imagesFolder);
    static QString nextPastedFilename(const QString &imagesFolder);

    // Writes the image into the folder under the next name of the kind, creating the file
    // exclusively: a name that exists by then (another writer came first) is never replaced, the
    // next number is taken instead. The file is written whole and forced to disk before it takes
    // its name. Returns the name written; throws Error (domain "POSIX" with the errno when the
    // file system refused) when the file cannot be made or written, and nothing is left behind.
    // A folder that is gone (removed while the session records) is made again first.
    static QString writeImage(const QString &imagesFolder, ImageKind kind, const QByteArray &png);

private:
    const std::shared_ptr<ScreenCapturer> m_capturer;
};
