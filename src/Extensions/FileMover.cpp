#include "Extensions/FileMover.h"

#include "Extensions/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileMover {

namespace {

using Path = QByteArray;

QString shown(const Path &path)
{
    return QFile::decodeName(path);
}

[[noreturn]] void fail(int error, const QString &what)
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))));
}

[[noreturn]] void failCopy(int error, const Path &from, const Path &to)
{
    fail(error, QStringLiteral("“%1” could not be copied to “%2”").arg(shown(from), shown(to)));
}

Path child(const Path &folder, const Path &name)
{
    return folder + '/' + name;
}

// The names in a folder, hidden ones included, in a fixed order.
std::vector<Path> entriesOf(const Path &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        fail(errno, QStringLiteral("The folder “%1” could not be read").arg(shown(folder)));
    std::vector<Path> names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const Path name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        fail(error, QStringLiteral("The folder “%1” could not be read").arg(shown(folder)));
    std::sort(names.begin(), names.end());
    return names;
}

struct stat statOf(const Path &path)
{
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        fail(errno, QStringLiteral("“%1” could not be read").arg(shown(path)));
    return info;
}

Path linkTarget(const Path &path)
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.constData(), buffer.data(), buffer.size());
    if (length < 0)
        fail(errno, QStringLiteral("The link “%1” could not be read").arg(shown(path)));
    return Path(buffer.data(), length);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes now, so that a failing close (a full disk on some file systems) is seen.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Reads up to size bytes, retrying interrupted and short reads; returns the count (0 at the end).
ssize_t readFully(int fd, char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

bool writeFully(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

constexpr size_t kChunk = 1 << 16;

// Each copy step sets *created once the item at `to` is made, so that a failure tells whether
// anything at `to` belongs to the copy.
void copyFile(const Path &from, const Path &to, const struct stat &info, bool *created)
{
    FileDescriptor source(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source.isOpen())
        failCopy(errno, from, to);
    FileDescriptor target(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!target.isOpen())
        failCopy(errno, from, to);
    *created = true;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = readFully(source.get(), buffer.data(), buffer.size());
        if (got < 0 || !writeFully(target.get(), buffer.data(), size_t(got)))
            failCopy(errno, from, to);
        if (got == 0)
            break;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(target.get(), info.st_mode & 07777) != 0 || ::futimens(target.get(), times) != 0
        || ::fsync(target.get()) != 0 || target.close() != 0)
        failCopy(errno, from, to);
}

void copyItem(const Path &from, const Path &to, bool *created);

void copyFolder(const Path &from, const Path &to, const struct stat &info, bool *created)
{
    if (::mkdir(to.constData(), 0700) != 0)
        failCopy(errno, from, to);
    *created = true;
    for (const Path &name : entriesOf(from)) {
        bool inner = false;
        copyItem(child(from, name), child(to, name), &inner);
    }
    // The folder's own mode last, so that a read-only folder could still be filled.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    FileDescriptor folder(::open(to.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() || ::fsync(folder.get()) != 0 || ::fchmod(folder.get(), info.st_mode & 07777) != 0
        || ::futimens(folder.get(), times) != 0)
        failCopy(errno, from, to);
}

void copyItem(const Path &from, const Path &to, bool *created)
{
    const struct stat info = statOf(from);
    if (S_ISDIR(info.st_mode))
        copyFolder(from, to, info, created);
    else if (S_ISREG(info.st_mode))
        copyFile(from, to, info, created);
    else if (S_ISLNK(info.st_mode)) {
        if (::symlink(linkTarget(from).constData(), to.constData()) != 0)
            failCopy(errno, from, to);
        *created = true;
    } else
        failCopy(ENOTSUP, from, to); // sockets, pipes and devices have no place in the storage folder
}

bool sameContents(const Path &left, const Path &right)
{
    FileDescriptor a(::open(left.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    FileDescriptor b(::open(right.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!a.isOpen() || !b.isOpen())
        return false;
    std::vector<char> bufferA(kChunk), bufferB(kChunk);
    for (;;) {
        const ssize_t gotA = readFully(a.get(), bufferA.data(), kChunk);
        const ssize_t gotB = readFully(b.get(), bufferB.data(), kChunk);
        if (gotA < 0 || gotA != gotB || std::memcmp(bufferA.data(), bufferB.data(), size_t(gotA)) != 0)
            return false;
        if (gotA == 0)
            return true;
    }
}

// Whether the copy holds exactly what the original holds: the same items, kinds, bytes and links.
bool sameTree(const Path &original, const Path &copy)
{
    struct stat a = {}, b = {};
    if (::lstat(original.constData(), &a) != 0 || ::lstat(copy.constData(), &b) != 0)
        return false;
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
        return false;
    if (S_ISREG(a.st_mode))
        return a.st_size == b.st_size && sameContents(original, copy);
    if (S_ISLNK(a.st_mode))
        return linkTarget(original) == linkTarget(copy);
    const std::vector<Path> names = entriesOf(original);
    if (names != entriesOf(copy))
        return false;
    return std::all_of(names.cbegin(), names.cend(), [&](const Path &name) {
        return sameTree(child(original, name), child(copy, name));
    });
}

// Removes as much of the tree as it can, links never followed; true when nothing is left.
bool removeTree(const Path &path)
{
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(path.constData()) == 0;
    bool removedAll = true;
    try {
        for (const Path &name : entriesOf(path))
            removedAll = removeTree(child(path, name)) && removedAll;
    } catch (const Error &) {
        return false;
    }
    return removedAll && ::rmdir(path.constData()) == 0;
}

// The path with links resolved as far as it exists, the rest appended as written.
QString resolved(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath())
        return parent;
    return QDir::cleanPath(resolved(parent) + QLatin1Char('/') + info.fileName());
}

// The no-replace rename of renameWithoutReplacing: 0, or the errno of the refusal.
int renameNoReplace(const Path &from, const Path &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    struct stat info = {};
    if (::lstat(from.constData(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode)) {
        // Made here or not at all; rename replaces it only while it is still empty.
        if (::mkdir(to.constData(), 0700) != 0)
            return errno;
        if (::rename(from.constData(), to.constData()) == 0)
            return 0;
        const int renameError = errno;
        ::rmdir(to.constData()); // only while empty: what someone else put there stays
        return renameError;
    }
    if (::link(from.constData(), to.constData()) != 0) {
        const int linkError = errno;
        // A file system without links: the caller's own way round (a copy) is still open to it.
        return linkError == EEXIST || linkError == EXDEV ? linkError : error;
    }
    if (::unlink(from.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(to.constData()); // the original stays where it was
        return unlinkError;
    }
    return 0;
}

} // namespace

void renameWithoutReplacing(const QString &fromPath, const QString &toPath)
{
    const Path from = QFile::encodeName(QDir::cleanPath(fromPath));
    const Path to = QFile::encodeName(QDir::cleanPath(toPath));
    if (const int error = renameNoReplace(from, to); error != 0)
        fail(error, QStringLiteral("“%1” could not be moved to “%2”").arg(shown(from), shown(to)));
}

bool liesInside(const QString &path, const QString &folder)
{
    const QString inner = resolved(path);
    const QString outer = resolved(folder);
    return inner == outer || inner.startsWith(outer == QLatin1String("/") ? outer : outer + QLatin1Char('/'));
}

QStringList entryNames(const QString &folder)
{
    QStringList names;
    for (const Path &name : entriesOf(QFile::encodeName(folder)))
        names << QFile::decodeName(name);
    return names;
}

bool itemExists(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

Outcome move(const QString &fromPath, const QString &toPath)
{
    const Path from = QFile::encodeName(QDir::cleanPath(fromPath));
    const Path to = QFile::encodeName(QDir::cleanPath(toPath));
    const QString moveFailure = QStringLiteral("“%1” could not be moved to “%2”").arg(shown(from), shown(to));
    if (liesInside(toPath, fromPath))
        fail(EINVAL, moveFailure);
    const int error = renameNoReplace(from, to);
    if (error == 0)
        return {};
    // EXDEV: another file system. EINVAL or ENOSYS: a file system that cannot promise not to
    // replace, even by a link; copying, which creates everything exclusively, can.
    if (error != EXDEV && error != EINVAL && error != ENOSYS)
        fail(error, moveFailure);
    bool created = false;
    try {
        copyItem(from, to, &created);
        if (!sameTree(from, to))
            fail(EIO, QStringLiteral("The copy of “%1” at “%2” does not match the original").arg(shown(from), shown(to)));
    } catch (const Error &) {
        // Every item below `to` was created exclusively by this copy, so what it made can go; an
        // item that stood at `to` before made the copy fail at its first step and stays.
        if (created)
            removeTree(to);
        throw;
    }
    return {true, removeTree(from)};
}

} // namespace FileMover
