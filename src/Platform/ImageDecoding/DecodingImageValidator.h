#pragma once

#include "Platform/ImageValidator.h"

// The image test on Linux: HEIC/HEIF (and AVIF) through libheif, every other format through Qt's
// image plugins (JPEG, PNG, GIF, ...). The size is read from the header first and checked against
// the pixel limit; then the image is decoded completely.
class DecodingImageValidator : public ImageValidator
{
public:
    DecodingImageValidator();
    bool isValidImage(const QByteArray &bytes, qint64 maxPixels) const override;
};
