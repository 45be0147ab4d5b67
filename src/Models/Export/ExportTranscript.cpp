#include "Models/Export/ExportTranscript.h"

#include "Extensions/FileDescriptor.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace ExportTranscript {

namespace {

QString parentOf(const QString &path)
{
    return path.left(qMax<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 0));
}

} // namespace

std::optional<Content> read(const ExportSession &session)
{
    const QString sessionsFolder = parentOf(parentOf(parentOf(session.markdownPath)));
    const FileDescriptor topic = FileDescriptor::openFolder(sessionsFolder).child(session.topicName);
    const FileDescriptor folder = topic.child(session.folderName);
    if (!folder.isValid())
        return std::nullopt;
    const FileDescriptor file(
        ::openat(folder.get(), "Session.md", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info = {};
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::optional<QByteArray> bytes = file.readAll();
    if (!bytes)
        return std::nullopt;
    return Content{std::move(*bytes), static_cast<mode_t>(info.st_mode & 0777)};
}

} // namespace ExportTranscript
