#pragma once

#include <QByteArray>
#include <QString>

// CLAUDE.md in a session's data folder: tells a coding agent how to read the log and how to
// append its own notes to it.
namespace SessionStoreInstructionFile {

// The fixed text, exactly as written.
QByteArray text();

// Writes the text atomically when nothing stands at the path yet; a failure is ignored.
void writeIfMissing(const QString &dataDirectory);

} // namespace SessionStoreInstructionFile
