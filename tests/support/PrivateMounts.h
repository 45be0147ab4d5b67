#pragma once

#include <QString>
#include <fcntl.h>

// Mounts for tests that need a second file system or a read-only one. The test process first moves
// into a mount namespace of its own (inside a user namespace when it is not root), so that nothing
// it mounts is seen outside it and every mount goes when the process ends. A test that cannot get
// one (a container that forbids namespaces) skips with the reason.
namespace PrivateMounts {

// Enters the private namespace once per process; an empty text on success, else why not.
// Call it before the process starts any thread.
QString enter();

// Writes to the file at `path`, opened with these flags (by default made or emptied first), until
// its file system refuses even one byte; removing the file gives the space back. Whether the file
// system came to be full.
bool fillWith(const QString &path, int openFlags = O_CREAT | O_TRUNC);

} // namespace PrivateMounts

// A fresh tmpfs of `kilobytes` mounted on an existing folder for the life of the object (read-only
// if asked); unmounted again on destruction, so the folder can be removed afterwards.
class TmpfsMount
{
public:
    enum Access { writable, readOnly };
    explicit TmpfsMount(const QString &folder, Access access = writable, int kilobytes = 16384);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    // Empty when mounted, else why not.
    const QString &error() const { return m_error; }

private:
    QString m_folder;
    QString m_error;
};
