#include "Services/Session/SessionLogCursor.h"

#include "Extensions/Error.h"
#include "Extensions/FileDescriptor.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace {

[[noreturn]] void failToRead(const QString &path, int error, const QString &reason = {})
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("The log “%1” could not be read: %2")
                    .arg(path, reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason));
}

// How often a reading that a rewrite of the log overtook is begun again before it gives up for now.
constexpr int kReadingAttempts = 3;

// pread, begun again when a signal cut it short.
ssize_t readAt(int fd, char *into, qsizetype size, qint64 offset)
{
    ssize_t count = 0;
    do
        count = ::pread(fd, into, size, offset);
    while (count < 0 && errno == EINTR);
    return count;
}

constexpr qsizetype kChunkSize = 65536;

// Gives the file's bytes from `from` on to `take` a chunk at a time, until `length` bytes are given,
// the file ends or `take` returns false. Returns how many bytes were given. Throws Error when the
// file cannot be read.
template <typename Take>
qint64 readInChunks(int fd, qint64 from, qint64 length, const QString &path, Take take)
{
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    qint64 given = 0;
    while (given < length) {
        const ssize_t count =
            readAt(fd, buffer.data(), qMin<qint64>(kChunkSize, length - given), from + given);
        if (count < 0)
            failToRead(path, errno);
        if (count == 0)
            break;
        given += count;
        if (!take(QByteArrayView(buffer).first(count)))
            break;
    }
    return given;
}

// Everything from `from` to the end of the file.
QByteArray readToEnd(int fd, qint64 from, qint64 size, const QString &path)
{
    QByteArray bytes;
    bytes.reserve(qMax<qint64>(size - from, 0));
    readInChunks(fd, from, std::numeric_limits<qint64>::max(), path, [&bytes](QByteArrayView chunk) {
        bytes.append(chunk);
        return true;
    });
    return bytes;
}

// Whether the file holds these bytes at this offset. Throws Error when it cannot be read.
bool holdsAt(int fd, qint64 offset, QByteArrayView expected, const QString &path)
{
    qsizetype matched = 0;
    readInChunks(fd, offset, expected.size(), path, [&](QByteArrayView chunk) {
        if (chunk != expected.sliced(matched, chunk.size()))
            return false;
        matched += chunk.size();
        return true;
    });
    return matched == expected.size();
}

} // namespace

// A digest of bytes given in parts, as they are read: fast enough to be worked out again over a
// whole log at each reading, and wide enough that two different logs practically never share one.
class SessionLogCursor::Digest
{
public:
    Digest() : m_state(XXH3_createState())
    {
        if (!m_state)
            throw std::bad_alloc();
        XXH3_64bits_reset(m_state.get());
    }

    void add(QByteArrayView bytes) { XXH3_64bits_update(m_state.get(), bytes.data(), size_t(bytes.size())); }
    std::uint64_t value() const { return XXH3_64bits_digest(m_state.get()); }

private:
    struct Free
    {
        void operator()(XXH3_state_t *state) const { XXH3_freeState(state); }
    };
    std::unique_ptr<XXH3_state_t, Free> m_state;
};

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
    if (!mayContinueIn(file, info.st_size)) {
        next = SessionLogCursor(file);
        start = SessionLogSnapshot::Start::atTheTop;
    }
    QByteArray readBefore; // by the attempt before, when it read from the top
    for (int attempt = 1;;) {
        QByteArray read = readToEnd(fd.get(), next.m_offset, info.st_size, path);
        if (std::optional<Digest> above = next.holdsWhatWasRead(fd.get(), read, path)) {
            SessionLogSnapshot snapshot = next.advanceOver(read, std::move(*above));
            snapshot.start = start;
            *this = next;
            return snapshot;
        }
        // Written anew: before a reading on from the last began, which is then read from the top as
        // any file not read before; or while a reading from the top read, which is then overtaken.
        const bool overtaken = start == SessionLogSnapshot::Start::atTheTop;
        next = SessionLogCursor(file);
        start = SessionLogSnapshot::Start::atTheTop;
        if (overtaken && attempt++ == kReadingAttempts) {
            // An agent that edits the log without pause overtakes every attempt; the lines that
            // the last two read alike are given all the same, and the next reading reads it whole.
            *this = next;
            SessionLogSnapshot standing;
            standing.start = SessionLogSnapshot::Start::overtaken;
            standing.standing = standingLines(readBefore, std::move(read), standing.lineCount);
            return standing;
        }
        if (overtaken)
            readBefore = std::move(read);
    }
}

SessionLogSnapshot::Standing SessionLogCursor::standingLines(const QByteArray &before, QByteArray after,
                                                            qsizetype &lineCount)
{
    SessionLogSnapshot::Standing standing;
    const QList<QByteArrayView> lines = SessionStoreLogReader::splitLines(after);
    lineCount = lines.size();
    for (qsizetype position = 0; position < lines.size(); ++position) {
        const qsizetype start = lines[position].data() - after.constData();
        const qsizetype end = start + lines[position].size(); // its line feed
        if (end == after.size())
            break; // a last line without its line feed is left to a later reading
        // Its bytes and the line feeds on both sides stood where they were.
        const bool stood = end < before.size() && (start == 0 || before[start - 1] == '\n') &&
                           QByteArrayView(after).sliced(start, end + 1 - start) ==
                               QByteArrayView(before).sliced(start, end + 1 - start);
        if (stood)
            standing.lines.append({position, start, end - start});
    }
    standing.read = std::move(after);
    return standing;
}

bool SessionLogCursor::mayContinueIn(const File &file, qint64 size) const
{
    return file == m_file && size >= m_offset + m_unfinished.size();
}

std::optional<SessionLogCursor::Digest> SessionLogCursor::holdsWhatWasRead(int fd, const QByteArray &read,
                                                                           const QString &path) const
{
    // Looked at after the reading read, from the top of the file down, so that its last bytes are
    // looked at last: a rewrite that overtook the reading has changed some of them by then. Every
    // byte counts, the ones above the offset through their digest, so that no edit of any shape,
    // length or place passes.
    if (!read.startsWith(m_unfinished))
        return std::nullopt;
    Digest above;
    const qint64 given = readInChunks(fd, 0, m_offset, path, [&above](QByteArrayView chunk) {
        above.add(chunk);
        return true;
    });
    if (given < m_offset || (m_offset > 0 && above.value() != m_digest) || !holdsAt(fd, m_offset, read, path))
        return std::nullopt;
    return above;
}

SessionLogSnapshot SessionLogCursor::advanceOver(const QByteArray &read, Digest above)
{
    SessionLogSnapshot snapshot = SessionStoreLogReader::snapshot(read);
    for (auto &decoded : snapshot.decoded)
        decoded.first += m_lines;
    snapshot.lineCount += m_lines;

    const qsizetype complete = read.lastIndexOf('\n') + 1; // the bytes of the complete lines
    m_unfinished = read.sliced(complete);
    if (complete == 0)
        return snapshot;
    m_lines += SessionStoreLogReader::splitLines(QByteArrayView(read).first(complete)).size();
    m_offset += complete;
    above.add(QByteArrayView(read).first(complete));
    m_digest = above.value();
    return snapshot;
}
