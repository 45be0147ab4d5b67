#pragma once

#include <QString>

// "user_note": a typed note, or a note sent by the companion phone.
struct UserNoteEvent
{
    QString type = QStringLiteral("user_note");
    QString timestamp;
    QString text;

    bool operator==(const UserNoteEvent &) const = default;
};
