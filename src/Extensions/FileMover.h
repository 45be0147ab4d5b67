#pragma once

#include <QString>
#include <QStringList>

// Moves files and folders without ever replacing anything at the destination.
//
// Within one file system a move is a single rename that refuses to replace (renameWithoutReplacing):
// something that appears at the destination first makes it fail with EEXIST.
// Across file systems the item is copied with every file and folder created exclusively, each file
// forced to disk, the copy compared with the original byte for byte, and only then is the original
// removed. A copy that fails or does not match is removed again (only what the copy made), and the
// original stays as it was. Links are moved as links, never followed.
//
// Thread: any; it blocks while it copies.
namespace FileMover {

struct Outcome
{
    bool copied = false;          // the move went across file systems
    bool originalRemoved = true;  // false: a verified copy stands at the destination, but parts of
                                  // the original could not be removed
};

// Throws Error (domain "POSIX", code the errno) with a text that names the item and the reason;
// code EEXIST when something stands at `to`, EINVAL when `to` lies inside `from`.
Outcome move(const QString &from, const QString &to);

// Renames within one file system, never replacing anything at `to`: renameat2 with RENAME_NOREPLACE.
// Where the file system cannot promise that (NFS, FUSE file systems without it: EINVAL or ENOSYS), a
// folder is renamed onto an empty folder made for it exclusively, which rename replaces only while
// it is empty, so anything put there meanwhile fails the move; a file is linked at `to` and then
// unlinked from `from`. Throws Error (domain "POSIX", code the errno) with a text that names both;
// EEXIST (or ENOTEMPTY) when something stands at `to`, EXDEV across file systems, and EINVAL or
// ENOSYS for a file where links are refused too (EPERM, EOPNOTSUPP, ENOSYS): nothing is moved then.
// A folder open by descriptor stays open and follows the move.
void renameWithoutReplacing(const QString &from, const QString &to);

// Whether anything (a file, a folder, a link, even a dangling one) stands at the path.
bool itemExists(const QString &path);

// The names in a folder, hidden ones included, sorted by their bytes. Throws Error when the folder
// cannot be read.
QStringList entryNames(const QString &folder);

// Whether path is folder or lies below it, links resolved as far as the paths exist and the rest
// compared as written (a folder boundary at each "/": /a/bc does not lie inside /a/b).
bool liesInside(const QString &path, const QString &folder);

} // namespace FileMover
