// A file written in place of a private one is never readable by others, not even for the moment
// its bytes go into the temporary file beside it. A fanotify watch on the folder holds each open of
// a file there until the test has read the mode the file was made with, so the moment is seen
// whatever the timing.
#include "Extensions/DurableFile.h"
#include "support/PermissionWatch.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The modes of the files opened in the folder while the writer ran, each open held until its mode
// was read.
std::vector<mode_t> modesOfFilesOpened(PermissionWatch &watch, const std::atomic<bool> &written)
{
    std::vector<mode_t> modes;
    watch.answerUntil(written, [&modes](int fd) {
        struct stat info = {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            modes.push_back(info.st_mode & 07777);
    });
    return modes;
}

// The umask of the process while it lives: the usual 022, under which a new file is open to others
// for reading, as the fault showed.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_previous;
};

} // namespace

TEST(DurableFileCreation, AFileReplacingAPrivateOneIsNeverOpenToOthersWhileWritten)
{
    const Umask usual(022);
    for (const mode_t permissions : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(QString::number(permissions, 8).toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("Session.md"));
        DurableFile::writeReplacing(path, "before");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), permissions), 0);

        PermissionWatch watch(folder.path(), FAN_OPEN_PERM | FAN_EVENT_ON_CHILD);
        if (!watch.isWatching())
            GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << watch.error();
        std::atomic<bool> written = false;
        std::thread writer([&] {
            DurableFile::writeReplacing(path, "the transcript");
            written = true;
        });
        const std::vector<mode_t> modes = modesOfFilesOpened(watch, written);
        writer.join();

        ASSERT_FALSE(modes.empty()) << "the temporary file was not seen being made";
        for (const mode_t mode : modes)
            EXPECT_EQ(mode & ~permissions, 0u) << "made with " << std::oct << mode << ", more than " << permissions;
    }
}
