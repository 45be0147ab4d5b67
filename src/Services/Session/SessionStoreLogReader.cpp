#include "Services/Session/SessionStoreLogReader.h"

#include "Extensions/Error.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

namespace SessionStoreLogReader {

QList<QByteArrayView> splitLines(QByteArrayView contents)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        if (end > start)
            lines.append(contents.sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

QByteArray readFile(const QString &path)
{
    // Read with the system calls themselves, so that the error carries the file system's errno.
    const auto fail = [&path](int error) {
        throw Error(QStringLiteral("POSIX"), error,
                    QStringLiteral("The log “%1” could not be read: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    QByteArray contents;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            fail(error);
        }
        if (count == 0)
            break;
        contents.append(buffer, count);
    }
    ::close(fd);
    return contents;
}

QList<SessionEvent> decodeAll(const QByteArray &contents, const SessionEventDecoder &decoder)
{
    QList<SessionEvent> events;
    const QList<QByteArrayView> lines = splitLines(contents);
    events.reserve(lines.size());
    for (const QByteArrayView line : lines)
        events.append(decoder.decode(line));
    return events;
}

SessionLogSnapshot snapshot(const QByteArray &contents)
{
    const SessionEventDecoder decoder;
    const QList<QByteArrayView> lines = splitLines(contents);
    SessionLogSnapshot result;
    result.lineCount = lines.size();
    result.decoded.reserve(lines.size());
    result.lineDigests.reserve(lines.size());
    for (qsizetype position = 0; position < lines.size(); ++position) {
        try {
            result.decoded.append({position, decoder.decode(lines[position])});
            result.lineDigests.append(lineDigest(lines[position]));
        } catch (const Error &) {
            const bool isUnfinishedLastLine = position == lines.size() - 1 && !contents.endsWith('\n');
            if (isUnfinishedLastLine)
                result.lineCount = position;
        }
    }
    return result;
}

std::uint64_t lineDigest(QByteArrayView line)
{
    return XXH3_64bits(line.data(), size_t(line.size()));
}

} // namespace SessionStoreLogReader
