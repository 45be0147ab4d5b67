// Preloaded into a test, renameat2 answers as a file system without rename flags does (NFS, FUSE
// file systems without rename2): every flag is refused with EINVAL; without flags it renames.
//
// Two switches, off until the test turns them on (it finds them with dlsym):
// - pallwyn_shim_refuse_links(error): link and linkat fail with that errno, as on file systems
//   without hard links (EPERM, EOPNOTSUPP, or ENOSYS from some FUSE file systems); 0 allows them.
// - pallwyn_shim_fail_fsync_of(name): fsync of a file of that name (the last path component)
//   fails with EIO, so that a write that goes wrong at its last step can be seen; empty for none.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> refusedLinkError{0};
std::mutex fsyncMutex;
std::string failingFsyncName;

// The last path component of the file the descriptor is open on; empty when unknown.
std::string nameOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string full(path, size_t(length));
    return full.substr(full.rfind('/') + 1);
}

bool refuseLink()
{
    if (const int error = refusedLinkError.load()) {
        errno = error;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

void pallwyn_shim_refuse_links(int error)
{
    refusedLinkError = error;
}

void pallwyn_shim_fail_fsync_of(const char *name)
{
    const std::lock_guard lock(fsyncMutex);
    failingFsyncName = name ? name : "";
}

int renameat2(int oldDirectory, const char *oldPath, int newDirectory, const char *newPath,
              unsigned int flags) noexcept
{
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat(oldDirectory, oldPath, newDirectory, newPath);
}

int linkat(int oldDirectory, const char *oldPath, int newDirectory, const char *newPath, int flags) noexcept
{
    if (refuseLink())
        return -1;
    return int(::syscall(SYS_linkat, oldDirectory, oldPath, newDirectory, newPath, flags));
}

int link(const char *oldPath, const char *newPath) noexcept
{
    return linkat(AT_FDCWD, oldPath, AT_FDCWD, newPath, 0);
}

int fsync(int fd)
{
    {
        const std::lock_guard lock(fsyncMutex);
        if (!failingFsyncName.empty() && nameOf(fd) == failingFsyncName) {
            errno = EIO;
            return -1;
        }
    }
    return int(::syscall(SYS_fsync, fd));
}

} // extern "C"
