#include "Extensions/DurableFile.h"

#include "Extensions/Error.h"
#include "Extensions/FileDescriptor.h"
#include "Extensions/FileMover.h"
#include "Extensions/Storage.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DurableFile {

namespace {

[[noreturn]] void fail(const QString &path, int error)
{
    throw Error(QStringLiteral("POSIX"), error,
                QStringLiteral("“%1” could not be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// A file of bytes beside the target under a hidden name of its own, whole and on disk; removed
// again when its owner goes without having moved it into place.
class TemporaryFile
{
public:
    TemporaryFile(const QString &target, const QByteArray &bytes) : m_target(target)
    {
        const QFileInfo info(target);
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            m_path = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                                       Storage::randomSuffix(6) + QStringLiteral(".tmp"));
            m_fd = FileDescriptor(::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            error = m_fd.isValid() ? 0 : errno;
        }
        if (error != 0)
            fail(target, error);
        if (!m_fd.writeAll(bytes) || ::fsync(m_fd.get()) != 0 || m_fd.close() != 0) {
            // The destructor does not run for an object whose construction failed.
            const int writeError = errno;
            ::unlink(m_path.constData());
            fail(target, writeError);
        }
    }
    ~TemporaryFile()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const QByteArray &path() const { return m_path; }
    // The file now stands at the target: nothing is left to remove.
    void placed() { m_path.clear(); }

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

} // namespace

void writeReplacing(const QString &path, const QByteArray &bytes)
{
    TemporaryFile file(path, bytes);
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
        fail(path, error.code());
    }
    file.placed();
    syncFolderOf(path);
    return true;
}

} // namespace DurableFile
