#include "Platform/Qt/CapturedPicture.h"

#include <QBuffer>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPicture, "com.pallwyn.app.CapturedPicture")
}

std::optional<QByteArray> CapturedPicture::pngOf(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    if (isAllBlack(image)) {
        qCWarning(lcPicture) << "The grabbed picture is all black: the desktop gave no picture of the "
                                "screen, and no screenshot is stored";
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

bool CapturedPicture::isAllBlack(const QImage &image)
{
    // Read as opaque 32-bit pixels: black is 0xff000000 whatever the format grabbed, and the alpha
    // a compositor leaves in the grab does not count.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if ((line[x] & 0x00ffffffu) != 0)
                return false;
        }
    }
    return true;
}
