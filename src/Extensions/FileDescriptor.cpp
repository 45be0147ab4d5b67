#include "Extensions/FileDescriptor.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor FileDescriptor::openFolder(const QString &path)
{
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor FileDescriptor::child(const QString &name) const
{
    if (!isValid())
        return FileDescriptor();
    return FileDescriptor(
        ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileDescriptor FileDescriptor::makeChild(const QString &name) const
{
    if (!isValid())
        return FileDescriptor();
    if (::mkdirat(m_fd, QFile::encodeName(name).constData(), 0777) != 0 && errno != EEXIST)
        return FileDescriptor();
    return child(name);
}

std::optional<QByteArray> FileDescriptor::readAll() const
{
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, got);
    }
}

bool FileDescriptor::writeAll(const QByteArray &bytes) const
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(m_fd, bytes.constData() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return false;
        written += result;
    }
    return true;
}

int FileDescriptor::close()
{
    return ::close(std::exchange(m_fd, -1));
}
