#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The storage root and the folders below it:
//   <root>/sessions/<topic>/<session>/   Session.md, images/
//   <root>/data/<topic>/<session>/       session.jsonl, CLAUDE.md
// Paths are absolute and carry no trailing "/". Nothing here keeps state.
namespace Storage {

// The folder stored under "storageRoot", else Documents/Pallwyn in the home folder; read afresh
// on every call, without checking that it exists.
QString pallwynRoot();

// The root's path with the home folder shown as "~".
QString storageRootDisplay();

// The path relative to the root, or nothing when it does not lie below the root (compared as text).
std::optional<QString> pathRelativeToRoot(const QString &path);

// Sub-folders of <root>/sessions, of <root>/data, and of any folder: hidden entries and
// anything that is not a folder left out, sorted by name in code-point order; empty when the
// folder cannot be read.
QStringList allTopicDirectories();
QStringList allDataTopicDirectories();
QStringList sessionDirectories(const QString &in);

// The home, Desktop, Documents or Downloads folder gets a "Pallwyn" folder appended; any other
// choice stands as it is.
QString safeguardStorageRoot(const QString &chosen);

// Makes the folder with its missing parents. Throws Error with the file system's reason when
// that is not possible, also when a file stands at the path (the file is left alone).
void ensureDirectoryExists(const QString &at);

// length characters of a-z and 0-9 from the system's secure random generator, without bias.
QString randomSuffix(int length);

// A title or topic made safe as one folder name: slashes and backslashes become "-", white space
// around it and leading dots go; "Untitled" when nothing is left.
QString sanitizePathComponent(const QString &text);

} // namespace Storage
