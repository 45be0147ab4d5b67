#include "Platform/Linux/LinuxProcessRunner.h"

#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

ProcessRunner::Invocation shell(const QString &script, QStringList arguments = {})
{
    arguments.prepend(QStringLiteral("sh"));
    arguments.prepend(script);
    arguments.prepend(QStringLiteral("-c"));
    return {QStringLiteral("/bin/sh"), arguments, {}, std::nullopt};
}

TEST(LinuxProcessRunnerTest, runCollectsExitStatusAndBothStreams)
{
    LinuxProcessRunner runner;
    const ProcessRunner::Outcome outcome = runner.run(shell("printf out; printf err >&2; exit 3"));
    EXPECT_EQ(outcome.startError, std::nullopt);
    EXPECT_FALSE(outcome.crashed);
    EXPECT_EQ(outcome.exitStatus, 3);
    EXPECT_EQ(outcome.standardOutput, "out");
    EXPECT_EQ(outcome.standardError, "err");
    EXPECT_FALSE(outcome.succeeded());
}

TEST(LinuxProcessRunnerTest, argumentsAndInputReachTheProgramUnchanged)
{
    LinuxProcessRunner runner;
    const QString awkward = QStringLiteral("it's \"quoted\" \\ $(rm -rf x) `y`; z");
    ProcessRunner::Invocation invocation = shell("printf '%s|' \"$1\"; cat", {awkward});
    invocation.standardInput = QByteArray("from stdin");
    const ProcessRunner::Outcome outcome = runner.run(invocation);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(QString::fromUtf8(outcome.standardOutput), awkward + "|from stdin");
}

TEST(LinuxProcessRunnerTest, runsInTheWorkingDirectoryWithNoInputUnlessGiven)
{
    QTemporaryDir folder;
    LinuxProcessRunner runner;
    ProcessRunner::Invocation invocation = shell("pwd; cat");
    invocation.workingDirectory = folder.path();
    const ProcessRunner::Outcome outcome = runner.run(invocation); // cat ends at once on the null device
    EXPECT_EQ(QString::fromUtf8(outcome.standardOutput).trimmed(), QDir(folder.path()).canonicalPath());
}

TEST(LinuxProcessRunnerTest, reportsAProgramThatCannotStartOrThatASignalEnded)
{
    LinuxProcessRunner runner;
    const ProcessRunner::Outcome missing = runner.run({QStringLiteral("/nonexistent/program"), {}, {}, {}});
    ASSERT_TRUE(missing.startError.has_value());
    EXPECT_FALSE(missing.startError->isEmpty());

    const ProcessRunner::Outcome killed = runner.run(shell("kill -TERM $$"));
    EXPECT_TRUE(killed.crashed);
    EXPECT_EQ(killed.exitStatus, SIGTERM);
    EXPECT_FALSE(killed.succeeded());
}

TEST(LinuxProcessRunnerTest, startDetachedReturnsAtOnceAndTheProgramRunsInItsFolder)
{
    QTemporaryDir folder;
    LinuxProcessRunner runner;
    ProcessRunner::Invocation invocation = shell("pwd > \"$1.part\" && mv \"$1.part\" \"$1\"", {"where"});
    invocation.workingDirectory = folder.path();
    EXPECT_EQ(runner.startDetached(invocation), std::nullopt);
    const QString result = folder.filePath(QStringLiteral("where"));
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(result); }));
    QFile file(result);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), QDir(folder.path()).canonicalPath());

    EXPECT_TRUE(runner.startDetached({QStringLiteral("/nonexistent/program"), {}, {}, {}}).has_value());
}

} // namespace
