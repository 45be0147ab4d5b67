#include "support/PrivateNamespaces.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace {

bool writeProcFile(const char *path, const QByteArray &text)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString failed(const QString &call)
{
    return QStringLiteral("%1: %2").arg(call, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString enterPrivateNamespaces(int kinds, const char *kindNames)
{
    const QString names = QString::fromLatin1(kindNames);
    if (::geteuid() == 0)
        return ::unshare(kinds) == 0 ? QString() : failed(QStringLiteral("unshare(%1)").arg(names));
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | kinds) != 0)
        return failed(QStringLiteral("unshare(CLONE_NEWUSER | %1)").arg(names));
    if (!writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
        return QStringLiteral("the user namespace's id maps could not be written");
    return {};
}
