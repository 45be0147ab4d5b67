#include "Extensions/DurableFile.h"

#include "Extensions/Error.h"
#include "Extensions/FileDescriptor.h"
#include "Extensions/FileMover.h"
#include "Extensions/Storage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace DurableFile {

namespace {

// The temporary file's name: hidden, and of one length whatever the target's name is.
const QLatin1String kTemporaryPrefix(".pallwyn-");
const QLatin1String kTemporarySuffix(".tmp");
constexpr int kTemporaryRandomLength = 8;

// Whether text is a suffix of Storage::randomSuffix of that length.
bool isRandomSuffix(QStringView text, qsizetype length)
{
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
           });
}

[[noreturn]] void fail(const QString &path, int error)
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("“%1” could not be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Creates the file at path, which must not exist yet: an invalid descriptor with errno set when
// it does or cannot be made. It is made with the permissions asked for, narrowed by the umask,
// else with those of any new file. Those asked for are given without the set-id and sticky bits,
// which come with the exact permissions once the file is whole, and with reading and writing for
// the owner, so that a file system checking each write (NFS) takes the bytes of a read-only one.
FileDescriptor createExclusively(const QByteArray &path, std::optional<mode_t> permissions = std::nullopt)
{
    const mode_t mode = permissions ? ((*permissions & 0777) | S_IRUSR | S_IWUSR) : 0666;
    return FileDescriptor(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
}

// Writes the bytes into the file just created at path, gives it the permissions asked for (else it
// keeps those it was created with), forces it to disk and closes it. On any failure the file is
// removed again (it was made exclusively, so it is ours) and the error is thrown for target.
void fillCreatedFile(FileDescriptor &file, const QByteArray &path, const QByteArray &bytes,
                     const QString &target, std::optional<mode_t> permissions = std::nullopt)
{
    if (!file.writeAll(bytes) || (permissions && ::fchmod(file.get(), *permissions) != 0) ||
        ::fsync(file.get()) != 0 || file.close() != 0) {
        const int error = errno;
        ::unlink(path.constData());
        fail(target, error);
    }
}

// A file of bytes beside the target under a hidden name of its own, whole and on disk; removed
// again when its owner goes without having moved it into place.
class TemporaryFile
{
public:
    TemporaryFile(const QString &target, const QByteArray &bytes, std::optional<mode_t> permissions = std::nullopt)
        : m_target(target)
    {
        const QString folder = QFileInfo(target).path();
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            m_path = QFile::encodeName(folder + QLatin1Char('/') + kTemporaryPrefix +
                                       Storage::randomSuffix(kTemporaryRandomLength) + kTemporarySuffix);
            // Made no more open than the file it replaces from the start: its bytes go in before
            // it gets those permissions exactly.
            m_fd = createExclusively(m_path, permissions);
            error = m_fd.isValid() ? 0 : errno;
        }
        if (error != 0)
            fail(target, error);
        // On failure it removes the file itself: the destructor does not run for an object whose
        // construction failed.
        fillCreatedFile(m_fd, m_path, bytes, target, permissions);
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const QByteArray &path() const { return m_path; }
    // The file now stands at the target: nothing is left to remove.
    void placed() { m_path.clear(); }
    // Removes the file now.
    void discard()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
        m_path.clear();
    }

private:
    QString m_target;
    QByteArray m_path;
    FileDescriptor m_fd;
};

// Forces the folder's entries to disk, so that the new name survives a crash too. A file system
// that cannot sync a folder says EINVAL; the file is in place all the same.
void syncFolderOf(const QString &path)
{
    const FileDescriptor folder = FileDescriptor::openFolder(QFileInfo(path).path());
    if (!folder.isValid() || (::fsync(folder.get()) != 0 && errno != EINVAL))
        fail(path, errno);
}

// Where the file system can neither rename without replacing nor link (EINVAL or ENOSYS from
// renameWithoutReplacing), the target itself is created exclusively, so that nothing is replaced
// still, and written in place to its end; a failure removes it, so no partial file stays.
bool writeInPlace(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    FileDescriptor file = createExclusively(target);
    if (!file.isValid()) {
        if (errno == EEXIST)
            return false;
        fail(path, errno);
    }
    fillCreatedFile(file, target, bytes, path);
    syncFolderOf(path);
    return true;
}

// The permissions of the regular file at path, which a file written in its place keeps; nothing
// when there is none (a link is replaced by a file of its own, as a new file would be).
std::optional<mode_t> permissionsOfFileAt(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & 07777;
}

} // namespace

// A plain rename replaces by design, so this works alike where rename knows no flags.
void writeReplacing(const QString &path, const QByteArray &bytes)
{
    TemporaryFile file(path, bytes, permissionsOfFileAt(path));
    if (::rename(file.path().constData(), QFile::encodeName(path).constData()) != 0)
        fail(path, errno);
    file.placed();
    syncFolderOf(path);
}

bool writeNew(const QString &path, const QByteArray &bytes)
{
    if (FileMover::itemExists(path))
        return false;
    TemporaryFile file(path, bytes);
    try {
        FileMover::renameWithoutReplacing(QFile::decodeName(file.path()), path);
    } catch (const Error &error) {
        if (error.code() == EEXIST)
            return false;
        if (error.code() != EINVAL && error.code() != ENOSYS)
            fail(path, error.code());
        file.discard(); // first, so that its space is free for the file itself
        return writeInPlace(path, bytes);
    }
    file.placed();
    syncFolderOf(path);
    return true;
}

bool isTemporaryName(const QString &name, const QString &target)
{
    if (!name.endsWith(kTemporarySuffix))
        return false;
    const QStringView stem = QStringView(name).chopped(kTemporarySuffix.size());
    if (stem.startsWith(kTemporaryPrefix))
        return isRandomSuffix(stem.sliced(kTemporaryPrefix.size()), kTemporaryRandomLength);
    const QString earlierPrefix = QLatin1Char('.') + target + QLatin1Char('.');
    return !target.isEmpty() && stem.startsWith(earlierPrefix) && isRandomSuffix(stem.sliced(earlierPrefix.size()), 6);
}

} // namespace DurableFile
