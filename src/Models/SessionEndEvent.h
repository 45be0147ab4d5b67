#pragma once

#include <QString>
#include <optional>

// "session_end": written when the session is finalized.
struct SessionEndEvent
{
    QString type = QStringLiteral("session_end");
    QString timestamp;
    qint64 durationSeconds = 0;
    QString status = QStringLiteral("completed");
    std::optional<QString> imagesDir;

    SessionEndEvent() = default;
    // Stamps the kind and the current time.
    SessionEndEvent(qint64 durationSeconds, QString status, std::optional<QString> imagesDir);

    bool operator==(const SessionEndEvent &) const = default;
};
