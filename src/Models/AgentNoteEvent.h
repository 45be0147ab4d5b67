#pragma once

#include <QString>

// "agent_note": appended to the log by an outside coding agent, never by the application.
struct AgentNoteEvent
{
    QString type = QStringLiteral("agent_note");
    QString timestamp;
    QString text;
    QString agent;

    bool operator==(const AgentNoteEvent &) const = default;
};
