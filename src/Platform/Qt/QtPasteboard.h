#pragma once

#include "Platform/Pasteboard.h"

// The system clipboard through QClipboard. An image counts when the clipboard holds image data,
// or a local file URL whose content type is an image and which loads as one. Main thread only
// (QClipboard is), and only while a QGuiApplication exists.
class QtPasteboard : public Pasteboard
{
public:
    bool hasImage() const override;
    std::optional<QByteArray> imagePng() const override;
};
