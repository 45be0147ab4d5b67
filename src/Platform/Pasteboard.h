#pragma once

#include <QByteArray>
#include <optional>

// The clipboard as the note field's paste sees it. The Linux backend reads QClipboard; tests use a
// fake. Called on the main thread only.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    // True when imagePng() would find an image: an image on the clipboard, or a file URL on it
    // that loads as an image. Cheap enough to ask on every paste key.
    virtual bool hasImage() const = 0;

    // The first image on the clipboard, as PNG data; else the first file URL on it, in order, that
    // loads as an image, as PNG data; else nothing.
    virtual std::optional<QByteArray> imagePng() const = 0;
};
