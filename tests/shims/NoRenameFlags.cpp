// Preloaded into a test, renameat2 answers as a file system without rename flags does (NFS, FUSE
// file systems without rename2): every flag is refused with EINVAL; without flags it renames.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

extern "C" int renameat2(int oldDirectory, const char *oldPath, int newDirectory, const char *newPath,
                         unsigned int flags) noexcept
{
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat(oldDirectory, oldPath, newDirectory, newPath);
}
