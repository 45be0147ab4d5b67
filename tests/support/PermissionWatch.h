#pragma once

// A fanotify permission watch: each open or read that it watches waits in the kernel until the
// test has answered it, so that a test can look or act at that very moment whatever the timing.
// Needs CAP_SYS_ADMIN; isWatching() says whether it has it. The thread that answers must not be
// the one whose file operations wait. Recent kernels hold only the reads of a file opened while
// such a watch exists: a descriptor opened before it reads unheld.
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/fanotify.h>
#include <unistd.h>

class PermissionWatch
{
public:
    // path: a file, or a folder whose files are watched with FAN_EVENT_ON_CHILD in the mask; mask:
    // the permission events, FAN_OPEN_PERM or FAN_ACCESS_PERM (each read).
    PermissionWatch(const QString &path, std::uint64_t mask)
        : m_fd(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE))
    {
        if (m_fd < 0) {
            m_error = errno;
        } else if (::fanotify_mark(m_fd, FAN_MARK_ADD, mask, AT_FDCWD, QFile::encodeName(path).constData()) !=
                   0) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PermissionWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PermissionWatch(const PermissionWatch &) = delete;
    PermissionWatch &operator=(const PermissionWatch &) = delete;

    bool isWatching() const { return m_fd >= 0; }
    // Why it does not watch.
    std::string error() const { return std::strerror(m_error); }

    // Answers every event until done is true; before each answer, beforeAllowing gets the file
    // the event is about, opened for reading (closed afterwards).
    void answerUntil(const std::atomic<bool> &done, const std::function<void(int fd)> &beforeAllowing)
    {
        while (!done) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            auto *event = reinterpret_cast<fanotify_event_metadata *>(buffer);
            for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                beforeAllowing(event->fd);
                const fanotify_response allow{event->fd, FAN_ALLOW};
                // Unanswered, the operation would wait for good.
                EXPECT_EQ(::write(m_fd, &allow, sizeof allow), ssize_t(sizeof allow));
                ::close(event->fd);
            }
        }
    }

private:
    int m_fd;
    int m_error = 0;
};
