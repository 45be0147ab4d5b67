#pragma once

#include <QString>

// "photo_pending": the phone announced a photo; its bytes may follow.
struct PhotoPendingEvent
{
    QString type = QStringLiteral("photo_pending");
    QString timestamp;
    QString filename;
    QString source = QStringLiteral("iphone"); // plain text, not an AudioSource

    bool operator==(const PhotoPendingEvent &) const = default;
};
