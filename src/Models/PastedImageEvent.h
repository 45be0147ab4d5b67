#pragma once

#include <QString>

// "pasted_image": an image file in the session's images folder.
struct PastedImageEvent
{
    QString type = QStringLiteral("pasted_image");
    QString timestamp;
    QString filename;

    bool operator==(const PastedImageEvent &) const = default;
};
