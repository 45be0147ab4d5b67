#pragma once

#include "Models/Export/ExportTopic.h"

#include <QList>
#include <QString>

// The export page's Save: each session's Session.md copied to <folder>/<topic>/<session folder>/.
// Stateless; any thread (it copies files).
namespace ExportToFolder {

struct Result
{
    int exported = 0;
    // A Session.md (or anything else of that name) was already at the target: it is kept as it was.
    int skipped = 0;
    // The transcript could not be read or written; nothing of it is left at the target.
    int failed = 0;
};

// Copies the transcripts in order, each on its own: a failure does not stop the others. Only
// Session.md is copied, never the images or the event log. No link is followed, neither one that
// stands in the storage root in place of a folder or the transcript, nor one under the chosen
// folder in place of a topic or session folder; the chosen folder itself is taken as it is.
Result run(const QList<ExportSession> &sessions, const QString &folder);

} // namespace ExportToFolder
