#include "support/PrivateMounts.h"
#include "support/PrivateNamespaces.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString reason(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

QString enterOnce()
{
    if (const QString error = enterPrivateNamespaces(CLONE_NEWNS, "CLONE_NEWNS"); !error.isEmpty())
        return error;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return reason("making the mounts private");
    return {};
}

} // namespace

QString PrivateMounts::enter()
{
    static const QString result = [] {
        const QString error = enterOnce();
        return error.isEmpty() ? error : QStringLiteral("no private mount namespace for the test's mounts (%1)").arg(error);
    }();
    return result;
}

bool PrivateMounts::fillWith(const QString &path, int openFlags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | openFlags, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(65536, 'x');
    // Ever smaller writes, down to one byte, so that no free byte is left.
    for (qsizetype size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

TmpfsMount::TmpfsMount(const QString &folder, Access access, int kilobytes) : m_folder(folder)
{
    m_error = PrivateMounts::enter();
    if (!m_error.isEmpty())
        return;
    const unsigned long flags = MS_NOSUID | MS_NODEV | (access == readOnly ? MS_RDONLY : 0);
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + 'k';
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", flags, options.constData()) != 0)
        m_error = reason("mounting a tmpfs");
}

TmpfsMount::~TmpfsMount()
{
    if (m_error.isEmpty())
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}
