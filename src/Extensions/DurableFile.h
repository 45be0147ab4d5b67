#pragma once

#include <QByteArray>
#include <QString>

// Files that matter (the transcript, the images, the instructions beside a log), written so that a
// file reported written is whole on disk. The bytes go to a temporary file beside the target,
// created exclusively under a hidden name of fixed length (so that every name the target may have
// can be written); they are written to their end and forced to disk, and only then does the file
// take the target's name, after which the folder is forced to disk as well. Every step is
// checked: a failed one removes the temporary file and leaves whatever stood at the target as it
// was, so no empty or partial file is left behind. Only a process that dies in between leaves a
// temporary file, which isTemporaryName recognises.
//
// Errors: Error (domain "POSIX", code the errno) naming the file and the reason.
// Thread: any; it blocks until the file is on disk.
namespace DurableFile {

// Writes the file, replacing one of that name in a single step; a file replaced keeps its
// permissions.
void writeReplacing(const QString &path, const QByteArray &bytes);

// Writes the file only where nothing stands at path yet: false, with nothing written, when
// something does (also when it appears while the bytes are written). Where the file system can
// neither rename without replacing nor link (some FUSE file systems), the file is created at path
// exclusively and written there; until it is whole it may be seen part-written, and a failure
// removes it.
bool writeNew(const QString &path, const QByteArray &bytes);

// Whether a file name is that of a temporary file of this writer. Given the target's name, also
// the name its earlier versions gave a temporary file for that target (".<target>.<6 letters or
// digits>.tmp").
bool isTemporaryName(const QString &name, const QString &target = QString());

} // namespace DurableFile
