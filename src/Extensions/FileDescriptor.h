#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

// An open file descriptor, closed with its owner; for walking folders without following links.
// Move-only; any thread.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

    // The folder at path; a link there is followed (the path is the caller's own choice).
    static FileDescriptor openFolder(const QString &path);
    // The folder name inside this one, never through a link; invalid when this one is.
    FileDescriptor child(const QString &name) const;
    // The same, made first when missing (with permissions 0777 less the umask).
    FileDescriptor makeChild(const QString &name) const;

    // Everything from the current position to the end; nothing when a read fails.
    std::optional<QByteArray> readAll() const;
    // Writes all of bytes; false with errno set when the file refuses them.
    bool writeAll(const QByteArray &bytes) const;
    // Closes now, so that a failing close (where a file system reports a full disk only then) is
    // seen: 0, or -1 with errno set. The descriptor is given up either way.
    int close();

private:
    int m_fd;
};
