#pragma once

#include "Models/Export/ExportTopic.h"

#include <QList>
#include <QString>

// What the export page lists: the finished sessions under a storage root, grouped by topic.
// Stateless; any thread (the page lists off the main thread).
namespace ExportListing {

// The topic folders of <root>/sessions (hidden items and links skipped, by name), each with its
// session folders that hold Session.md as a plain file (a link is never taken for one), in folder
// order; topics without such a session are left out. Everything starts selected and expanded. A
// missing or unreadable folder gives an empty list.
QList<ExportTopic> loadTopics(const QString &root);

// The name shown for a session folder named "yyyy-MM-dd_HHmmss_<title>_<four random characters>":
// the title (which may hold underscores), else for "Untitled" or an empty title the date with
// hours and minutes. Names of another form come back unchanged. Counts characters as the user
// sees them.
QString parseSessionName(const QString &folderName);

} // namespace ExportListing
