/*
 * Holds the session_start record. Its defaults supply the type text, version 1 and the status
 * "recording", so a writer fills in only the session's own fields.
 */
#pragma once

#include <QString>
#include <optional>

// "session_start": written once when a session opens.
struct SessionStartEvent
{
    QString type = QStringLiteral("session_start");
    qint64 version = 1;
    QString title;
    QString topic;
    QString timestamp;
    QString audioSource;
    QString hushengineModel;
    QString language;
    QString status = QStringLiteral("recording");
    std::optional<QString> imagesDir;

    bool operator==(const SessionStartEvent &) const = default;
};
