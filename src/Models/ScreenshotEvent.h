#pragma once

#include <QString>

// "screenshot": an image file in the session's images folder.
struct ScreenshotEvent
{
    QString type = QStringLiteral("screenshot");
    QString timestamp;
    QString filename;

    bool operator==(const ScreenshotEvent &) const = default;
};
