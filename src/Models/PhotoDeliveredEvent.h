#pragma once

#include <QString>

// "photo_delivered": a received photo was saved in the images folder under ref.
struct PhotoDeliveredEvent
{
    QString type = QStringLiteral("photo_delivered");
    QString timestamp;
    QString ref;

    bool operator==(const PhotoDeliveredEvent &) const = default;
};
