#pragma once

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>
#include <QUrl>

// Puts things on the system clipboard the way other programs do, for tests on the offscreen
// platform. Files are written into folder.
namespace ClipboardFixtures {

inline QImage sampleImage(int width = 4, int height = 3)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(12, 34, 56));
    return image;
}

inline void putImage(bool withText = false)
{
    auto *data = new QMimeData;
    data->setImageData(sampleImage());
    if (withText)
        data->setText(QStringLiteral("beside the image"));
    QGuiApplication::clipboard()->setMimeData(data);
}

inline void putText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

inline void putFiles(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
}

// A PNG file and a text file in folder; returns their paths.
inline QString writeImageFile(const QString &folder, const QString &name = QStringLiteral("photo.png"))
{
    const QString path = folder + QLatin1Char('/') + name;
    sampleImage(5, 2).save(path, "PNG");
    return path;
}

inline QString writeTextFile(const QString &folder, const QString &name = QStringLiteral("notes.txt"))
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("plain words\n");
    return path;
}
}
