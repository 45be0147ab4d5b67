#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// A grabbed screen as the PNG data that a screenshot stores. A picture whose every pixel is black
// is no picture: it is what an X server without a picture of the desktop gives (the root window of
// XWayland), and storing it would report a screenshot that shows nothing. Any thread.
class CapturedPicture
{
public:
    // The image as PNG; nothing for a null image, an all-black one (logged), or one that cannot be
    // encoded.
    static std::optional<QByteArray> pngOf(const QImage &image);
    static bool isAllBlack(const QImage &image);
};
