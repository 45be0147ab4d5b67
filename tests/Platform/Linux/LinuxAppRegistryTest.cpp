#include "Platform/Linux/LinuxAppRegistry.h"

#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A PATH of one private folder, so that only the programs a test puts there are found.
class LinuxAppRegistryTest : public ::testing::Test
{
protected:
    QString makeFile(const QString &name, bool executable)
    {
        const QString path = m_bin.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir m_bin;
    ScopedEnvironment m_path{"PATH", m_bin.path().toLocal8Bit()};
    LinuxAppRegistry m_registry;
};

const QString kTerminal = QStringLiteral("com.apple.Terminal");
const QString kWarp = QStringLiteral("dev.warp.Warp-Stable");

TEST_F(LinuxAppRegistryTest, terminalsAreTheirProgramsOnThePath)
{
    EXPECT_FALSE(m_registry.isInstalled(kTerminal));
    EXPECT_FALSE(m_registry.isInstalled(kWarp));

    const QString emulator = makeFile(QStringLiteral("x-terminal-emulator"), true);
    EXPECT_EQ(m_registry.executable(kTerminal), emulator);
    EXPECT_FALSE(m_registry.isInstalled(kWarp));

    const QString warp = makeFile(QStringLiteral("warp-terminal"), true);
    EXPECT_EQ(m_registry.executable(kWarp), warp);
}

TEST_F(LinuxAppRegistryTest, onlyAnExecutableProgramCounts)
{
    makeFile(QStringLiteral("warp-terminal"), false);
    EXPECT_FALSE(m_registry.isInstalled(kWarp));
    // An alternatives link whose terminal was removed.
    ASSERT_TRUE(QFile::link(m_bin.filePath(QStringLiteral("gone")), m_bin.filePath(QStringLiteral("x-terminal-emulator"))));
    EXPECT_FALSE(m_registry.isInstalled(kTerminal));
}

TEST_F(LinuxAppRegistryTest, iTermAndAppleScriptNeverExistHere)
{
    makeFile(QStringLiteral("iTerm"), true);
    makeFile(QStringLiteral("osascript"), true);
    EXPECT_FALSE(m_registry.isInstalled(QStringLiteral("com.googlecode.iterm2")));
    EXPECT_FALSE(m_registry.isInstalled(QStringLiteral("unknown.bundle")));
    EXPECT_FALSE(m_registry.isRunning(QStringLiteral("com.googlecode.iterm2")));
    EXPECT_FALSE(m_registry.hasAppleScriptHost());
}

} // namespace
