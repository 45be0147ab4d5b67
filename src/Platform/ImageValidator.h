#pragma once

#include <QByteArray>

// Decides whether bytes hold an image that decodes completely and is at most maxPixels large.
// Called from worker threads: implementations must be safe to call concurrently.
class ImageValidator
{
public:
    virtual ~ImageValidator() = default;
    virtual bool isValidImage(const QByteArray &bytes, qint64 maxPixels) const = 0;
};
