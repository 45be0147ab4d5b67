// Where one Pallwyn for each user keeps its lock and its socket when the desktop gives no usable
// runtime folder, and a folder that someone else made first. The running Pallwyn that a later start
// looks for is a SingleInstance on a thread of its own, whose event loop answers.
#include "App/SingleInstance.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <optional>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

// A start of Pallwyn that claimed its place and runs on: its event loop answers later starts.
class RunningInstance
{
public:
    RunningInstance()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_instance = std::make_unique<SingleInstance>();
                m_claimed = m_instance->claim();
                QObject::connect(m_instance.get(), &SingleInstance::showRequested, [this] { ++m_showRequests; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunningInstance()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_instance.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool claimed() const { return m_claimed; }
    int showRequests() const { return m_showRequests; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstance> m_instance;
    bool m_claimed = false;
    std::atomic<int> m_showRequests = 0;
};

// The current folder for the life of the object.
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder(const QString &folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~ScopedCurrentFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

QString userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}

bool makeFolderOf(const QString &path, uid_t owner)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0
           && ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

struct Ownership
{
    uid_t owner;
    mode_t mode;
    bool isLink;
};

Ownership ownershipOf(const QString &path)
{
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return {status.st_uid, mode_t(status.st_mode & 07777), S_ISLNK(status.st_mode)};
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

class SingleInstanceFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making a folder that another user owns needs root";
        ASSERT_TRUE(temporary.isValid());
    }

    QTemporaryDir temporary;
};

} // namespace

// XDG_RUNTIME_DIR unset and the runtime folder that Qt falls back to made first by another user:
// started from two folders, the second start still finds the first, through a folder of this
// user's own, and neither the current folders nor the shared temporary folder hold a lock or a
// socket.
TEST_F(SingleInstanceFolderTest, TwoStartsFromTwoFoldersFindEachOtherWithoutARuntimeFolder)
{
    const QString sharedTemporary = temporary.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(sharedTemporary));
    ASSERT_TRUE(makeFolderOf(sharedTemporary + "/runtime-" + userName(), kOtherUser));
    ASSERT_TRUE(QDir().mkpath(temporary.filePath("a")) && QDir().mkpath(temporary.filePath("b")));
    ScopedEnvironment noRuntimeFolder("XDG_RUNTIME_DIR", {});
    ScopedEnvironment temporaryFolder("TMPDIR", QFile::encodeName(sharedTemporary));
    ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty())
        << "the fixture leaves Qt no runtime folder";

    std::optional<ScopedCurrentFolder> inA(temporary.filePath("a"));
    RunningInstance first;
    ASSERT_TRUE(first.claimed());
    inA.reset();

    ScopedCurrentFolder inB(temporary.filePath("b"));
    SingleInstance second;
    testing::internal::CaptureStdout();
    const bool secondRuns = second.claim();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(secondRuns) << "a second instance runs";
    EXPECT_EQ(said, "Pallwyn is already running; its panel is shown.\n");
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.showRequests(), 1);

    for (const char *current : {"a", "b"})
        EXPECT_EQ(entries(temporary.filePath(current)).join(", ").toStdString(), "")
            << "the current folder of a start, " << current;
    QStringList shared = entries(sharedTemporary);
    ASSERT_EQ(shared.size(), 2) << shared.join(", ").toStdString();
    shared.removeAll("runtime-" + userName());
    const QString own = sharedTemporary + "/" + shared.value(0);
    const Ownership folder = ownershipOf(own);
    EXPECT_EQ(folder.owner, ::geteuid()) << own.toStdString();
    EXPECT_EQ(folder.mode, 0700u) << own.toStdString();
}

// A folder for the lock that is not this user's own is refused, and the start ends saying why,
// without anything written into it; one of this user's is made private when it is not.
TEST_F(SingleInstanceFolderTest, OnlyAFolderOfThisUsersOwnHoldsTheLock)
{
    const QString ours = temporary.filePath("ours");
    ASSERT_TRUE(makeFolderOf(ours, ::geteuid()));
    const QString theirs = temporary.filePath("theirs");
    ASSERT_TRUE(makeFolderOf(theirs, kOtherUser));
    ASSERT_TRUE(QFile::link(ours, temporary.filePath("link")));
    const QString opened = temporary.filePath("opened");
    ASSERT_TRUE(makeFolderOf(opened, ::geteuid()));
    ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0777), 0);

    struct Case
    {
        const char *name;
        QString folder;
        const char *refusal; // what the start says, or nothing when it runs
    };
    const QList<Case> cases{
        {"another user's folder", theirs, "belongs to another user (uid 65534)"},
        {"a link to a folder of this user's", temporary.filePath("link"), "is not a folder"},
        {"a missing folder, made", temporary.filePath("missing"), nullptr},
        {"a folder of this user's that others may enter", opened, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstance instance(c.folder);
        testing::internal::CaptureStderr();
        const bool claimed = instance.claim();
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        if (c.refusal) {
            EXPECT_FALSE(claimed);
            EXPECT_EQ(instance.exitCode(), 1);
            EXPECT_TRUE(said.startsWith("Pallwyn did not start: " + c.folder + " " + c.refusal)) << said.toStdString();
            EXPECT_EQ(entries(c.folder).join(", ").toStdString(), "") << "written into the refused folder";
        } else {
            EXPECT_TRUE(claimed) << said.toStdString();
            const Ownership folder = ownershipOf(c.folder);
            EXPECT_EQ(folder.owner, ::geteuid());
            EXPECT_EQ(folder.mode, 0700u);
        }
    }
}
