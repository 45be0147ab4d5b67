// A file written in place of a private one is never readable by others, not even for the moment
// its bytes go into the temporary file beside it. A fanotify watch on the folder holds each open of
// a file there until the test has read the mode the file was made with, so the moment is seen
// whatever the timing.
#include "Extensions/DurableFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The modes files had as they were opened in a folder, each open held until its mode was read.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &folder)
        : m_fd(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE))
    {
        if (m_fd >= 0 && ::fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                         QFile::encodeName(folder).constData()) != 0) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
        } else if (m_fd < 0) {
            m_error = errno;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool isWatching() const { return m_fd >= 0; }
    // Why it does not watch.
    std::string error() const { return std::strerror(m_error); }

    // Answers every open until done() is true, and gives the mode of each file opened.
    std::vector<mode_t> modesUntil(const std::atomic<bool> &done)
    {
        std::vector<mode_t> modes;
        while (!done) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
            for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                struct stat info = {};
                if (::fstat(event->fd, &info) == 0 && S_ISREG(info.st_mode))
                    modes.push_back(info.st_mode & 07777);
                const fanotify_response allow{event->fd, FAN_ALLOW};
                // Unanswered, the open would wait for good.
                EXPECT_EQ(::write(m_fd, &allow, sizeof allow), ssize_t(sizeof allow));
                ::close(event->fd);
            }
        }
        return modes;
    }

private:
    int m_fd;
    int m_error = 0;
};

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

        OpenWatch watch(folder.path());
        if (!watch.isWatching())
            GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << watch.error();
        std::atomic<bool> written = false;
        std::thread writer([&] {
            DurableFile::writeReplacing(path, "the transcript");
            written = true;
        });
        const std::vector<mode_t> modes = watch.modesUntil(written);
        writer.join();

        ASSERT_FALSE(modes.empty()) << "the temporary file was not seen being made";
        for (const mode_t mode : modes)
            EXPECT_EQ(mode & ~permissions, 0u) << "made with " << std::oct << mode << ", more than " << permissions;
    }
}
