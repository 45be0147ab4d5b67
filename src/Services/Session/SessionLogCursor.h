#pragma once

#include "Services/Session/SessionStoreLogReader.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

// Where a reading of a log ended, so that the next reading reads and decodes only what was
// appended since: the file read, the offset just past its last complete line and how many lines
// stand before that offset. The line positions it gives are those of a reading of the whole file:
// a file that is not the one read before, that has shrunk, or whose last bytes before the offset
// have changed (written anew in place) is read whole again. Only those last bytes are compared, so
// that a reading costs what was appended: an edit further up that keeps every byte's place is not
// seen. A value; used by one thread at a time.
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
    // line feed is read again next time. A reading that a rewrite in place overtook between its
    // reads is begun again, whole; overtaken again and again, it gives nothing, and the next one
    // reads the log whole. The snapshot says which of these it was.
    // Throws Error when the path cannot be read or holds no regular file, and then stays where it
    // was; never follows a link there and never waits on a FIFO.
    SessionLogSnapshot readOn(const QString &path);

    const File &file() const { return m_file; }

private:
    bool continuesIn(int fd, const File &file, qint64 size, const QString &path) const;
    // Whether the bytes before the offset are still those read there last.
    bool endsAsBefore(int fd, const QString &path) const;
    SessionLogSnapshot advanceOver(const QByteArray &read);

    File m_file;
    qint64 m_offset = 0;   // just past the last complete line read
    qsizetype m_lines = 0; // lines before m_offset
    QByteArray m_tail;     // the last bytes before m_offset, to tell a grown file from one written anew
};
