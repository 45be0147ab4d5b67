// Checked writes: a file replaced keeps its permissions, every name a folder takes can be written,
// and the temporary file beside the target is one the leftover clean-up recognises.
#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t permissionsOf(const QString &path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A name of exactly `bytes` bytes in UTF-8, of two-byte letters where it can.
QString nameOfBytes(int bytes)
{
    return QString(bytes / 2, QChar(0x00E9)) + QString(bytes % 2, QLatin1Char('x'));
}

TEST(DurableFile, AFileItReplacesKeepsItsPermissions)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Session.md"));
    for (const mode_t permissions : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
        SCOPED_TRACE(permissions);
        DurableFile::writeReplacing(path, "before");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), permissions), 0);
        DurableFile::writeReplacing(path, "after");
        EXPECT_EQ(contents(path), "after");
        EXPECT_EQ(permissionsOf(path), permissions);
    }
    // A new file has those of any new file: 0666 less the umask.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    const QString fresh = folder.filePath(QStringLiteral("fresh.md"));
    DurableFile::writeReplacing(fresh, "new");
    EXPECT_EQ(permissionsOf(fresh), 0666 & ~umask);
}

TEST(DurableFile, EveryNameAFolderTakesCanBeWritten)
{
    for (const int bytes : {1, 243, 244, 254, NAME_MAX}) {
        SCOPED_TRACE(bytes);
        QTemporaryDir folder;
        const QString name = nameOfBytes(bytes);
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(DurableFile::writeNew(path, "first"));
        EXPECT_NO_THROW(DurableFile::writeReplacing(path, "second"));
        EXPECT_EQ(contents(path), "second");
        EXPECT_EQ(entries(folder.path()), QStringList{name}); // no temporary file left
    }
}

// The temporary files a write makes, seen as they are created.
class CreatedNames
{
public:
    explicit CreatedNames(const QString &folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~CreatedNames() { ::close(m_fd); }
    bool isWatching() const { return m_fd >= 0; }

    QStringList taken()
    {
        QStringList names;
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t length = 0;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                names.append(QFile::decodeName(event->name));
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

TEST(DurableFile, ItsTemporaryFilesAreOfOneLengthAndRecognisedAsItsOwn)
{
    QTemporaryDir folder;
    CreatedNames created(folder.path());
    ASSERT_TRUE(created.isWatching());
    const QStringList targets{QStringLiteral("a"), nameOfBytes(NAME_MAX)};
    for (const QString &target : targets) {
        DurableFile::writeNew(folder.filePath(target), "new");
        DurableFile::writeReplacing(folder.filePath(target), "replaced");
    }
    QStringList temporary = created.taken();
    for (const QString &target : targets)
        temporary.removeAll(target);
    ASSERT_EQ(temporary.size(), 4); // one for each write
    for (const QString &name : temporary) {
        EXPECT_TRUE(DurableFile::isTemporaryName(name)) << name.toStdString();
        EXPECT_EQ(name.size(), temporary.first().size()) << name.toStdString();
    }

    // The clean-up takes nothing else for one: a person's or an agent's hidden files stay.
    const struct
    {
        const char *name;
        const char *target;
        bool ours;
    } names[] = {
        {".Session.md.k3x9ab.tmp", "Session.md", true}, // the form of earlier versions, for its target
        {".Session.md.k3x9ab.tmp", "", false},
        {".photo.jpg.k3x9ab.tmp", "Session.md", false},
        {".notes.backup.tmp", "Session.md", false},
        {"Session.md", "Session.md", false},
        {".Session.md", "Session.md", false},
        {".Session.md.K3X9AB.tmp", "Session.md", false},
        {".Session.md.k3x9abc.tmp", "Session.md", false},
    };
    for (const auto &c : names)
        EXPECT_EQ(DurableFile::isTemporaryName(QString::fromUtf8(c.name), QString::fromUtf8(c.target)), c.ours)
            << c.name << " for " << c.target;
}

} // namespace
