#include "Platform/Qt/QtPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace {
const QMimeData *clipboardData()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard()->mimeData();
}

// The local files on the clipboard, in order, whose content type is an image; a file that does
// not exist has no content type and is skipped.
QStringList imageFiles(const QMimeData &data)
{
    QStringList files;
    if (!data.hasUrls())
        return files;
    const QMimeDatabase types;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile())
            continue;
        if (types.mimeTypeForFile(file).name().startsWith(QLatin1String("image/")))
            files.append(file.filePath());
    }
    return files;
}

std::optional<QByteArray> encodedPng(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}
}

bool QtPasteboard::hasImage() const
{
    const QMimeData *data = clipboardData();
    if (!data)
        return false;
    return data->hasImage() || !imageFiles(*data).isEmpty();
}

std::optional<QByteArray> QtPasteboard::imagePng() const
{
    const QMimeData *data = clipboardData();
    if (!data)
        return std::nullopt;
    if (data->hasImage()) {
        if (auto png = encodedPng(qvariant_cast<QImage>(data->imageData())))
            return png;
    }
    for (const QString &file : imageFiles(*data)) {
        QImageReader reader(file);
        reader.setAutoTransform(true);
        if (auto png = encodedPng(reader.read()))
            return png;
    }
    return std::nullopt;
}
