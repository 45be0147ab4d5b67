#include "Extensions/Storage.h"
#include "Extensions/Error.h"
#include "Extensions/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Storage;

namespace {

// A private home folder and a clean "storageRoot" setting for each test.
class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", m_home.path().toLocal8Bit());
        userDefaults()->remove(QStringLiteral("storageRoot"));
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        userDefaults()->remove(QStringLiteral("storageRoot"));
    }

    void setStoredRoot(const QString &path) { userDefaults()->setValue(QStringLiteral("storageRoot"), path); }
    QString home() const { return m_home.path(); }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

TEST_F(StorageTest, rootIsTheStoredFolderElseDocumentsPallwyn)
{
    EXPECT_EQ(pallwynRoot(), home() + "/Documents/Pallwyn");
    EXPECT_EQ(storageRootDisplay(), QStringLiteral("~/Documents/Pallwyn"));
    setStoredRoot(QStringLiteral("/Volumes/Disk/Notes"));
    EXPECT_EQ(pallwynRoot(), QStringLiteral("/Volumes/Disk/Notes"));
    EXPECT_EQ(storageRootDisplay(), QStringLiteral("/Volumes/Disk/Notes"));
}

TEST_F(StorageTest, displayReplacesTheHomeOnlyAtAFolderBoundary)
{
    setStoredRoot(home() + "ice/Notes"); // the home's name is a prefix of another folder's name
    EXPECT_EQ(storageRootDisplay(), home() + "ice/Notes");
    setStoredRoot(home());
    EXPECT_EQ(storageRootDisplay(), QStringLiteral("~"));
    setStoredRoot(home() + "/Notes");
    EXPECT_EQ(storageRootDisplay(), QStringLiteral("~/Notes"));
}

TEST_F(StorageTest, pathRelativeToRootComparesAsText)
{
    for (const QString &stored : {QStringLiteral("/data/root"), QStringLiteral("/data/root/")}) {
        setStoredRoot(stored);
        EXPECT_EQ(pathRelativeToRoot("/data/root/sessions/T/S/images"),
                  QStringLiteral("sessions/T/S/images"));
        EXPECT_EQ(pathRelativeToRoot("/data/elsewhere/x"), std::nullopt);
        EXPECT_EQ(pathRelativeToRoot("/data/root"), std::nullopt);
        EXPECT_EQ(pathRelativeToRoot("/data/rootless/x"), std::nullopt);
    }
}

TEST_F(StorageTest, safeguardAppendsTheProductFolderToCommonFolders)
{
    EXPECT_EQ(safeguardStorageRoot(home()), home() + "/Pallwyn");
    EXPECT_EQ(safeguardStorageRoot(home() + "/"), home() + "/Pallwyn");
    EXPECT_EQ(safeguardStorageRoot(home() + "/Desktop"), home() + "/Desktop/Pallwyn");
    EXPECT_EQ(safeguardStorageRoot(home() + "/Documents"), home() + "/Documents/Pallwyn");
    EXPECT_EQ(safeguardStorageRoot(home() + "/Downloads"), home() + "/Downloads/Pallwyn");
    EXPECT_EQ(safeguardStorageRoot(home() + "/Documents/Notes"), home() + "/Documents/Notes");
}

TEST_F(StorageTest, listsFoldersByNameInCodePointOrder)
{
    const QString topic = home() + "/topic";
    for (const char *name : {"beta", "Zeta", "alpha", ".git"})
        ASSERT_TRUE(QDir().mkpath(topic + "/" + name));
    QFile file(topic + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(
        ::symlink((topic + "/alpha").toLocal8Bit().constData(), (topic + "/link").toLocal8Bit().constData()),
        0);
    EXPECT_EQ(sessionDirectories(topic), QStringList({topic + "/Zeta", topic + "/alpha", topic + "/beta"}));
    EXPECT_EQ(sessionDirectories(home() + "/missing"), QStringList());
    EXPECT_EQ(sessionDirectories(topic + "/notes.txt"), QStringList());

    setStoredRoot(home() + "/root");
    ASSERT_TRUE(QDir().mkpath(home() + "/root/sessions/Work"));
    ASSERT_TRUE(QDir().mkpath(home() + "/root/data/Work"));
    ASSERT_TRUE(QDir().mkpath(home() + "/root/data/Home"));
    EXPECT_EQ(allTopicDirectories(), QStringList({home() + "/root/sessions/Work"}));
    EXPECT_EQ(allDataTopicDirectories(),
              QStringList({home() + "/root/data/Home", home() + "/root/data/Work"}));
}

TEST_F(StorageTest, ensureDirectoryExistsMakesParentsAndReportsFailures)
{
    const QString deep = home() + "/a/b/c";
    ensureDirectoryExists(deep);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    ensureDirectoryExists(deep); // already there

    QFile file(home() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    EXPECT_THROW(ensureDirectoryExists(home() + "/plain"), Error);
    EXPECT_THROW(ensureDirectoryExists(home() + "/plain/below"), Error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));

    if (::geteuid() != 0) { // root writes into read-only folders
        ASSERT_TRUE(QDir().mkpath(home() + "/locked"));
        QFile::setPermissions(home() + "/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        try {
            ensureDirectoryExists(home() + "/locked/x/y");
            ADD_FAILURE() << "no error";
        } catch (const Error &error) {
            EXPECT_EQ(error.code(), EACCES);
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("/locked/x/y")));
        }
        QFile::setPermissions(home() + "/locked",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(StorageNames, randomSuffixDrawsFromTheAlphabet)
{
    const QRegularExpression form(QStringLiteral("^[a-z0-9]{4}$"));
    QSet<QChar> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString suffix = randomSuffix(4);
        ASSERT_TRUE(form.match(suffix).hasMatch()) << suffix.toStdString();
        for (QChar c : suffix)
            seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 36);
    EXPECT_EQ(randomSuffix(0), QString());
}

TEST(StorageNames, sanitizePathComponent)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"a/b\\c", "a-b-c"},
        {"  ..hidden  ", "hidden"},
        {"...", "Untitled"},
        {"", "Untitled"},
        {"   ", "Untitled"},
        {". x", " x"},
        {"\nStand-up: Q&A?\t", "Stand-up: Q&A?"},
        {"会议 记录", "会议 记录"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizePathComponent(c.in), c.out) << c.in.toStdString();
}

} // namespace
