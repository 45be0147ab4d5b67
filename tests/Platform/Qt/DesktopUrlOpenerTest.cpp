#include "Platform/Qt/DesktopUrlOpener.h"

#include "support/EventLoop.h"
#include "support/FileTree.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The desktop's opener is xdg-open: a stand-in on the PATH writes down the arguments it gets.
TEST(DesktopUrlOpenerTest, aFolderReachesXdgOpenAsOneArgumentAndNothingInItRuns)
{
    QTemporaryDir dir;
    const QString received = dir.filePath("received");
    makeTree(dir.path(), {{"bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + received.toUtf8() + ".part\"\n"
                                            "mv \"" + received.toUtf8() + ".part\" \"" + received.toUtf8() + "\"\n"}});
    QFile::setPermissions(dir.filePath("bin/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnvironment path("PATH", (dir.filePath("bin") + ":/usr/bin:/bin").toLocal8Bit());

    const QString folder = dir.filePath(R"(Jo's "Notes" $(touch pwned) `x`)");
    ASSERT_TRUE(QDir().mkpath(folder));
    DesktopUrlOpener opener;
    ASSERT_TRUE(opener.openUrl(QUrl::fromLocalFile(folder)));
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(received); }));
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(QUrl(lines[1]).toLocalFile(), folder);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

} // namespace
