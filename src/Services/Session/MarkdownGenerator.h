#pragma once

#include "Models/SessionEvent.h"

#include <QList>
#include <QString>
#include <optional>

// Turns a session's events into the text of its Session.md: a front matter pointing at the log,
// runs of speech of one source as paragraphs, notes quoted, images linked into images/.
class MarkdownGenerator
{
public:
    // The mark at the start of every paragraph of system-audio speech.
    static QString deviceTag();

    // dataPath: the log's path relative to the storage root, or nothing when it lies elsewhere.
    QString generate(const QList<SessionEvent> &events, const std::optional<QString> &dataPath) const;
};
