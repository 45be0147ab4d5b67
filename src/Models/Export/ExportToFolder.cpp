#include "Models/Export/ExportToFolder.h"

#include "Extensions/FileDescriptor.h"
#include "Models/Export/ExportTranscript.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ExportToFolder {

namespace {

const char kTranscriptName[] = "Session.md";

enum class Outcome { exported, skipped, failed };

Outcome exportOne(const ExportSession &session, const FileDescriptor &target)
{
    const std::optional<ExportTranscript::Content> transcript = ExportTranscript::read(session);
    if (!transcript)
        return Outcome::failed;
    const FileDescriptor folder = target.makeChild(session.topicName).makeChild(session.folderName);
    if (!folder.isValid())
        return Outcome::failed;
    // Made new or not at all: whatever stands there already (a file, a link) is kept untouched.
    FileDescriptor file(::openat(folder.get(), kTranscriptName,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, transcript->mode));
    if (!file.isValid())
        return errno == EEXIST ? Outcome::skipped : Outcome::failed;
    // Counted as exported only once it is whole on disk, its name too: a file system may report a
    // full disk only at the flush or the close.
    if (!file.writeAll(transcript->bytes) || ::fsync(file.get()) != 0 || file.close() != 0 ||
        (::fsync(folder.get()) != 0 && errno != EINVAL)) {
        // A partial copy would pass for an exported transcript the next time.
        ::unlinkat(folder.get(), kTranscriptName, 0);
        return Outcome::failed;
    }
    return Outcome::exported;
}

} // namespace

Result run(const QList<ExportSession> &sessions, const QString &folder)
{
    Result result;
    const FileDescriptor target = FileDescriptor::openFolder(folder);
    for (const ExportSession &session : sessions) {
        switch (exportOne(session, target)) {
        case Outcome::exported:
            ++result.exported;
            break;
        case Outcome::skipped:
            ++result.skipped;
            break;
        case Outcome::failed:
            ++result.failed;
            break;
        }
    }
    return result;
}

} // namespace ExportToFolder
