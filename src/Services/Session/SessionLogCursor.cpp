#include "Services/Session/SessionLogCursor.h"

#include "Extensions/Error.h"
#include "Extensions/FileDescriptor.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough bytes to tell a log that grew from one written anew over its old length: a line or two.
constexpr qsizetype kTailSize = 256;

[[noreturn]] void failToRead(const QString &path, int error, const QString &reason = {})
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("The log “%1” could not be read: %2")
                    .arg(path, reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason));
}

// Everything from `from` to the end of the file.
QByteArray readToEnd(int fd, qint64 from, qint64 size, const QString &path)
{
    QByteArray contents;
    contents.reserve(qMax<qint64>(size - from, 0));
    char buffer[65536];
    for (qint64 at = from;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, at);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failToRead(path, errno);
        if (count == 0)
            return contents;
        contents.append(buffer, count);
        at += count;
    }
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
    if (!continuesIn(fd.get(), file, info.st_size))
        *this = SessionLogCursor(file);
    QByteArray read = readToEnd(fd.get(), m_offset, info.st_size, path);
    // Written anew in place between the check and the reading: what was read on from the old end
    // belongs to another log, whose earlier lines were never read.
    if (!endsAsBefore(fd.get())) {
        *this = SessionLogCursor(file);
        read = readToEnd(fd.get(), 0, info.st_size, path);
    }
    m_firstLine = m_lines;
    return advanceOver(read);
}

bool SessionLogCursor::continuesIn(int fd, const File &file, qint64 size) const
{
    return file == m_file && size >= m_offset && endsAsBefore(fd);
}

bool SessionLogCursor::endsAsBefore(int fd) const
{
    if (m_tail.isEmpty())
        return true; // nothing read yet
    QByteArray before(m_tail.size(), Qt::Uninitialized);
    return ::pread(fd, before.data(), before.size(), m_offset - m_tail.size()) == before.size() &&
           before == m_tail;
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
