/*
 * Lists the four session states with their raw texts, plus a reverse lookup that scans
 * allSessionStatuses. The enum, the array and the switch must therefore name the same four cases.
 */
#pragma once

#include <QString>
#include <array>
#include <optional>

// The state of the open session; it is "recording" while the session is open.
enum class SessionStatus { recording, completed, recovered, interrupted };

inline constexpr std::array<SessionStatus, 4> allSessionStatuses{
    SessionStatus::recording, SessionStatus::completed, SessionStatus::recovered, SessionStatus::interrupted};

inline QString rawValue(SessionStatus status)
{
    switch (status) {
    case SessionStatus::recording:
        return QStringLiteral("recording");
    case SessionStatus::completed:
        return QStringLiteral("completed");
    case SessionStatus::recovered:
        return QStringLiteral("recovered");
    case SessionStatus::interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

// The match is exact and case-sensitive, so "Completed" or an empty string gives nullopt.
inline std::optional<SessionStatus> sessionStatusFromRaw(const QString &raw)
{
    for (SessionStatus status : allSessionStatuses)
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}
