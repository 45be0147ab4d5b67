#pragma once

#include "Services/Session/SessionStoreLogReader.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <sys/types.h>

// Where a reading of a log ended, so that the next reading decodes only what was appended since:
// the file read, the offset just past its last complete line, how many lines stand before that
// offset, and what was read there. The line positions it gives are those of a reading of the whole
// file: a file that is not the one read before, or that no longer holds every byte read so far where
// it was (written anew in place, of any length, or edited anywhere, a last line without its line
// feed included) is read and decoded whole again. The bytes above the offset are told by their
// digest, worked out again at each reading: so each reading reads the whole log, and decodes only
// what was appended. A value; used by one thread at a time.
class SessionLogCursor
{
public:
    // A file as the file system tells files apart.
    struct File
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const File &) const = default;
    };

    // Before any file.
    SessionLogCursor() = default;
    // At the start of this file: nothing of it read yet.
    explicit SessionLogCursor(File file) : m_file(file) {}

    // The regular file at the path itself (a link is not followed); nothing when the path holds
    // none or cannot be looked at.
    static std::optional<File> fileAt(const QString &path);
    // The file an open descriptor is on; nothing when it cannot be told.
    static std::optional<File> fileOf(int fd);

    // Reads the log at the path on from this position (or whole, see above), returns the lines
    // read with their positions, and moves past the last complete line: a last line without its
    // line feed is read again next time. A reading counts as one log only when the file still holds
    // every byte it read where it was when it ends: one that a rewrite in place overtook is begun
    // again, whole; overtaken again and again, it decodes nothing and gives the complete lines that
    // its last two attempts read alike in their places, and the next one reads the log whole. The
    // snapshot says which of these it was.
    // Throws Error when the path cannot be read or holds no regular file, and then stays where it
    // was; never follows a link there and never waits on a FIFO.
    SessionLogSnapshot readOn(const QString &path);

    const File &file() const { return m_file; }

private:
    class Digest;

    // Whether this position can be read on from in the file: the one read before, as long as that.
    bool mayContinueIn(const File &file, qint64 size) const;
    // The digest of the bytes above the offset, worked out again from the file, when it still holds
    // them as they were read before, and after them the bytes this reading read from the offset on
    // (starting with the last line without its line feed read before); nothing when it does not.
    std::optional<Digest> holdsWhatWasRead(int fd, const QByteArray &read, const QString &path) const;
    SessionLogSnapshot advanceOver(const QByteArray &read, Digest above);
    // The complete lines of `after` that `before` holds alike, at the same offsets; lineCount: how
    // many lines `after` holds.
    static SessionLogSnapshot::Standing standingLines(const QByteArray &before, QByteArray after,
                                                      qsizetype &lineCount);

    File m_file;
    qint64 m_offset = 0;        // just past the last complete line read
    qsizetype m_lines = 0;      // lines before m_offset
    std::uint64_t m_digest = 0; // of the bytes before m_offset
    QByteArray m_unfinished;    // the bytes read after m_offset: a last line without its line feed
};
