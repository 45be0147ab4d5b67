#pragma once

#include "Models/Export/ExportTopic.h"

#include <QList>
#include <QString>
#include <optional>

// The text the export page's Copy puts on the clipboard. Stateless; any thread (it reads files).
namespace ExportClipboard {

// One entry per session whose Session.md reads as UTF-8 ("# Topic: <topic> / Session: <name>",
// a blank line, the file's text unchanged), in the order given, joined by "\n\n---\n\n". A file
// that is missing, unreadable, reached through a link or not UTF-8 is left out. Nothing when no file could be
// read, so that the clipboard can be left as it was.
std::optional<QString> text(const QList<ExportSession> &sessions);

// The entry of one session.
QString entry(const ExportSession &session, const QString &markdown);

} // namespace ExportClipboard
