#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <algorithm>

// The three looks of a topic's box: none, some or all of its sessions ticked.
enum class CheckState { unchecked, mixed, checked };

// One finished session on the export page: a session folder that holds its Session.md.
struct ExportSession
{
    QUuid id;             // made anew each time the list is loaded
    QString displayName;  // from the folder name (ExportListing::parseSessionName)
    QString markdownPath; // <storage root>/sessions/<topic>/<folder>/Session.md
    QString topicName;
    QString folderName;
    bool isSelected = true;
};

// One topic folder with its finished sessions, oldest first; never empty.
struct ExportTopic
{
    QUuid id;
    QString name;
    QList<ExportSession> sessions;
    bool isExpanded = true;

    qsizetype selectedCount() const
    {
        return std::count_if(sessions.cbegin(), sessions.cend(), [](const ExportSession &s) { return s.isSelected; });
    }
    CheckState checkState() const
    {
        const qsizetype selected = selectedCount();
        if (selected == 0)
            return CheckState::unchecked;
        return selected == sessions.size() ? CheckState::checked : CheckState::mixed;
    }
};
