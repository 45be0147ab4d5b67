#pragma once

#include "Platform/Pasteboard.h"

// A clipboard holding whatever image the test puts on it.
class FakePasteboard : public Pasteboard
{
public:
    std::optional<QByteArray> image;

    bool hasImage() const override { return image.has_value(); }
    std::optional<QByteArray> imagePng() const override { return image; }
};
