#include "Services/Session/SessionLogCursor.h"

#include "Extensions/Error.h"
#include "Extensions/FileDescriptor.h"

#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcSessionStore)

namespace {

// Enough bytes to tell a log that grew from one written anew over its old length: a line or two.
constexpr qsizetype kTailSize = 256;

[[noreturn]] void failToRead(const QString &path, int error, const QString &reason = {})
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("The log “%1” could not be read: %2")
                    .arg(path, reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason));
}

// How often a reading that a rewrite of the log overtook is begun again before it gives up for now.
constexpr int kReadingAttempts = 3;

// What a reading read from its start on, and where in those bytes each of its reads after the first
// began and its last ended.
struct Reading
{
    QByteArray bytes;
    QList<qsizetype> joins;
};

// pread, begun again when a signal cut it short.
ssize_t readAt(int fd, char *into, qsizetype size, qint64 offset)
{
    ssize_t count = 0;
    do
        count = ::pread(fd, into, size, offset);
    while (count < 0 && errno == EINTR);
    return count;
}

// Everything from `from` to the end of the file.
Reading readToEnd(int fd, qint64 from, qint64 size, const QString &path)
{
    Reading reading;
    reading.bytes.reserve(qMax<qint64>(size - from, 0));
    char buffer[65536];
    for (qint64 at = from;;) {
        const ssize_t count = readAt(fd, buffer, sizeof buffer, at);
        if (count < 0)
            failToRead(path, errno);
        // A log written anew shorter after a read would end the reading early, with no join
        // after it: where the reading ended counts as one.
        if (!reading.bytes.isEmpty())
            reading.joins.append(reading.bytes.size());
        if (count == 0)
            return reading;
        reading.bytes.append(buffer, count);
        at += count;
    }
}

// Whether the file holds these bytes at this offset. Throws Error when it cannot be read.
bool holdsAt(int fd, qint64 offset, QByteArrayView expected, const QString &path)
{
    QByteArray now(expected.size(), Qt::Uninitialized);
    const ssize_t count = readAt(fd, now.data(), now.size(), offset);
    if (count < 0)
        failToRead(path, errno);
    return count == now.size() && QByteArrayView(now) == expected;
}

// Whether the file still holds, just before each join, the bytes the reading read there: a log
// written anew in place between two reads would give the start of one log and the rest of another,
// or, written anew shorter, only the start of the old one.
bool joinsHold(int fd, const Reading &reading, qint64 from, const QString &path)
{
    for (const qsizetype join : reading.joins) {
        const qsizetype length = qMin(kTailSize, join);
        if (!holdsAt(fd, from + join - length, QByteArrayView(reading.bytes).sliced(join - length, length),
                     path))
            return false;
    }
    return true;
}

} // namespace

std::optional<SessionLogCursor::File> SessionLogCursor::fileAt(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return File{info.st_dev, info.st_ino};
}

std::optional<SessionLogCursor::File> SessionLogCursor::fileOf(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return File{info.st_dev, info.st_ino};
}

SessionLogSnapshot SessionLogCursor::readOn(const QString &path)
{
    // Without waiting: a FIFO at the path would hold the reading until someone writes to it.
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isValid())
        failToRead(path, errno);
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0)
        failToRead(path, errno);
    if (!S_ISREG(info.st_mode))
        failToRead(path, EINVAL, QStringLiteral("it is not a regular file"));
    const File file{info.st_dev, info.st_ino};
    // Worked out on a copy: a reading that fails leaves the position where the last one ended.
    SessionLogCursor next = *this;
    auto start = SessionLogSnapshot::Start::whereTheLastEnded;
    if (!continuesIn(fd.get(), file, info.st_size, path)) {
        next = SessionLogCursor(file);
        start = SessionLogSnapshot::Start::atTheTop;
    }
    for (int attempt = 1;; ++attempt) {
        const Reading reading = readToEnd(fd.get(), next.m_offset, info.st_size, path);
        // The bytes before where it began and before each join unchanged: what it read is one log,
        // not the start of one and the rest of another that was written anew in place meanwhile.
        if (next.endsAsBefore(fd.get(), path) && joinsHold(fd.get(), reading, next.m_offset, path)) {
            SessionLogSnapshot snapshot = next.advanceOver(reading.bytes);
            snapshot.start = start;
            *this = next;
            return snapshot;
        }
        next = SessionLogCursor(file);
        start = SessionLogSnapshot::Start::atTheTop;
        if (attempt == kReadingAttempts) {
            qCWarning(lcSessionStore)
                << "The log was written anew each time it was read; it is read whole next time:" << path;
            *this = next;
            SessionLogSnapshot gaveUp;
            gaveUp.start = SessionLogSnapshot::Start::gaveUp;
            return gaveUp;
        }
    }
}

bool SessionLogCursor::continuesIn(int fd, const File &file, qint64 size, const QString &path) const
{
    return file == m_file && size >= m_offset && endsAsBefore(fd, path);
}

bool SessionLogCursor::endsAsBefore(int fd, const QString &path) const
{
    return m_tail.isEmpty() || holdsAt(fd, m_offset - m_tail.size(), m_tail, path);
}

SessionLogSnapshot SessionLogCursor::advanceOver(const QByteArray &read)
{
    SessionLogSnapshot snapshot = SessionStoreLogReader::snapshot(read);
    for (auto &decoded : snapshot.decoded)
        decoded.first += m_lines;
    snapshot.lineCount += m_lines;

    const qsizetype complete = read.lastIndexOf('\n') + 1; // the bytes of the complete lines
    if (complete == 0)
        return snapshot;
    m_lines += SessionStoreLogReader::splitLines(QByteArrayView(read).first(complete)).size();
    m_offset += complete;
    m_tail = complete >= kTailSize ? read.sliced(complete - kTailSize, kTailSize)
                                   : (m_tail + read.first(complete)).right(kTailSize);
    return snapshot;
}
