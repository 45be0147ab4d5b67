/*
 * Drives CodingAgentLauncher against a fake process runner, app registry and URL opener, a manual
 * scheduler, and a temporary folder used as XDG_DATA_HOME. For each preferred terminal the tests
 * check which process is started, with which arguments, and what is logged through the console
 * callback. Launches run on a pool, so tests call settle before checking. Warp launches write
 * launch configuration files that a scheduled task removes two seconds later. Session launches
 * write an instruction file into the data folder before opening a terminal there.
 */
#include "Models/CodingAgentLauncher.h"

#include "Models/CodingAgentTexts.h"
#include "support/FakeAppRegistry.h"
#include "support/FakeProcessRunner.h"
#include "support/FakeUrlOpener.h"
#include "support/FileTree.h"
#include "support/ManualScheduler.h"
#include "support/PrivateMounts.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace CodingAgentTexts;

namespace {

// Identifiers the fake registry is keyed by. kOsascript is the program path every AppleScript
// launch is expected to run.
const QString kTerminalId = QStringLiteral("com.apple.Terminal");
const QString kITermId = QStringLiteral("com.googlecode.iterm2");
const QString kOsascript = QStringLiteral("/usr/bin/osascript");

// Returns a placeholder rather than an empty array, so a missing file never matches expected empty
// content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class CodingAgentLauncherTest : public ::testing::Test
{
protected:
    CodingAgentLauncherTest()
    {
        // Collects every console line, so tests can compare the exact log, including that nothing
        // was logged.
        m_launcher->setConsole([this](const QString &line) { m_lines << line; });
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString warpFolder() const { return path("xdg-data/warp-terminal/launch_configurations"); }

    // Lets the launches on the pool end and their console lines arrive.
    void settle()
    {
        // Launches are waited for before posted events are sent; in the other order, lines posted
        // by a launch still running could be missed.
        m_launcher->waitForLaunches();
        QCoreApplication::sendPostedEvents();
    }

    // A folder whose name holds an apostrophe, double quotes, a backslash and shell syntax.
    QString awkwardFolder()
    {
        // A raw string, so the quotes and the backslash reach the file system as written. The test
        // later checks that the $(...) part never ran by looking for the file it would create.
        const QString folder = path(R"(Jo's "Notes"\ $(touch pwned) `x`)");
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }

    Session sessionUnder(const QString &root)
    {
        Session session;
        session.title = QStringLiteral("Standup");
        session.topic = QStringLiteral("Work");
        session.directory = root + "/sessions/Work/2026-03-05_143045_Standup_k3x9";
        session.dataDirectory = root + "/data/Work/2026-03-05_143045_Standup_k3x9";
        return session;
    }

    QList<FakeProcessRunner::Call> calls() const { return m_runner->calls(); }

    QTemporaryDir m_dir;
    // Points XDG_DATA_HOME into the temporary folder, so warp configurations land under
    // warpFolder().
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", m_dir.filePath("xdg-data").toLocal8Bit()};
    std::shared_ptr<FakeProcessRunner> m_runner = std::make_shared<FakeProcessRunner>();
    std::shared_ptr<FakeAppRegistry> m_registry = std::make_shared<FakeAppRegistry>();
    std::shared_ptr<FakeUrlOpener> m_opener = std::make_shared<FakeUrlOpener>();
    ManualScheduler m_scheduler;
    // The intervals are 0 s and 2 s; the warp tests show that 2 s is the delay before a
    // configuration file is removed.
    std::unique_ptr<CodingAgentLauncher> m_launcher = std::make_unique<CodingAgentLauncher>(
        m_runner, m_registry, m_opener, m_scheduler, CodingAgentLauncher::Intervals{0s, 2s}, nullptr);
    QStringList m_lines;
};

TEST_F(CodingAgentLauncherTest, terminalIsTheEmulatorStartedInTheFolderWithTheFolderAsAnArgument)
{
    m_registry->install(kTerminalId, "/usr/bin/x-terminal-emulator");
    const QString folder = awkwardFolder();
    m_launcher->openTerminal(folder, PreferredTerminal::terminal);
    settle();

    // One detached call. The emulator runs sh -c with a fixed line, and the folder is passed as a
    // separate positional argument after a "sh" placeholder for $0, so the folder text never
    // becomes part of the shell code.
    ASSERT_EQ(calls().size(), 1);
    const FakeProcessRunner::Call call = calls().first();
    EXPECT_TRUE(call.detached);
    EXPECT_EQ(call.invocation.program, "/usr/bin/x-terminal-emulator");
    EXPECT_EQ(call.invocation.arguments, (QStringList{"-e", "sh", "-c", emulatorShellLine(), "sh", folder}));
    EXPECT_EQ(call.invocation.workingDirectory, folder);
    EXPECT_TRUE(m_lines.isEmpty());

    // What the emulator runs: sh reaches the folder and starts the agent with the two variables
    // gone; nothing in the folder's name runs.
    makeTree(path("bin"), {{"claude", "#!/bin/sh\n{ pwd; echo \"[${CLAUDECODE-unset}${CLAUDE_CODE_ENTRYPOINT-unset}]\"; } > \"$OUT\"\n"}});
    // The fake agent writes its working folder and the two variables ("unset" when absent) to
    // $OUT. The result therefore proves both the change of folder and the removal of the
    // variables.
    QFile::setPermissions(path("bin/claude"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", path("bin") + ":/usr/bin:/bin");
    environment.insert("OUT", path("agent-saw"));
    environment.insert("SHELL", "/bin/true");
    // Both variables are set here, so the expected "[unsetunset]" shows the shell line removes
    // them rather than never seeing them.
    environment.insert("CLAUDECODE", "1");
    environment.insert("CLAUDE_CODE_ENTRYPOINT", "cli");
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(m_dir.path());
    // Runs the same sh invocation the emulator would, leaving out the emulator's "-e" option.
    shell.start(call.invocation.arguments[1], call.invocation.arguments.mid(2));
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // Compared with canonicalPath because the shell reports the resolved folder.
    EXPECT_EQ(QString::fromUtf8(readAll(path("agent-saw"))), QDir(folder).canonicalPath() + "\n[unsetunset]\n");
    EXPECT_FALSE(QFile::exists(path("pwned")));
}

TEST_F(CodingAgentLauncherTest, anEmulatorThatCannotStartIsLogged)
{
    // With no emulator in the registry, the bare program name is run, and its detached start error
    // is logged under that name.
    m_runner->setDetachedStartError(QStringLiteral("execvp: No such file or directory"));
    m_launcher->openTerminal(path(""), PreferredTerminal::terminal);
    settle();
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls().first().invocation.program, "x-terminal-emulator") << "looked up on the PATH when not found";
    EXPECT_EQ(m_lines, QStringList{"[Pallwyn] x-terminal-emulator launch failed: execvp: No such file or directory"});
}

TEST_F(CodingAgentLauncherTest, aFolderWithControlCharactersIsRefusedForEveryTerminal)
{
    // An AppleScript host is made available so each terminal kind would take its fullest path. The
    // refusal must still come before any process, URL, timer or warp file.
    m_registry->setAppleScriptHost(true);
    for (PreferredTerminal terminal : allPreferredTerminals) {
        m_lines.clear();
        m_launcher->openTerminal(QStringLiteral("/tmp/a\nb\"c"), terminal);
        settle();
        // The raw string means the log shows the newline as the two characters backslash and n,
        // not as a line break.
        EXPECT_EQ(m_lines, QStringList{R"([Pallwyn] Refusing to open a terminal in a folder whose path holds control characters: /tmp/a\nb"c)"});
    }
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(m_opener->opened.isEmpty());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    EXPECT_TRUE(treeOf(warpFolder()).isEmpty());
}

TEST_F(CodingAgentLauncherTest, withAppleScriptTerminalRunsItsScriptAndLogsWhatOsascriptSays)
{
    struct Case
    {
        const char *name;
        ProcessRunner::Outcome outcome;
        QStringList lines;
    };
    // Each row's Outcome gives a start error as its first field, an exit code as its second and,
    // in its last field, the output that gets logged. A start error and a non-zero exit log
    // differently, and "%1" in the output must come through literally rather than be taken as a
    // placeholder.
    const QList<Case> cases{
        {"succeeds", {}, {}},
        {"cannot start", {QStringLiteral("No such file or directory")}, {"[Pallwyn] osascript launch failed: No such file or directory"}},
        {"fails", {std::nullopt, 1, false, {}, "execution error: %1 not found (-1728)\n"},
         {"[Pallwyn] osascript failed (1): execution error: %1 not found (-1728)\n"}},
        {"fails with bytes that are not UTF-8", {std::nullopt, 2, false, {}, "\xff\xfe"}, {"[Pallwyn] osascript failed (2): unknown"}},
    };
    m_registry->setAppleScriptHost(true);
    const QString folder = awkwardFolder();
    for (const Case &c : cases) {
        m_runner->clearCalls();
        // Captures the row by reference, which holds because the launch is settled within the same
        // iteration.
        m_runner->setOutcome([&c](const ProcessRunner::Invocation &) { return c.outcome; });
        m_lines.clear();
        m_launcher->openTerminal(folder, PreferredTerminal::terminal);
        settle();
        ASSERT_EQ(calls().size(), 1) << c.name;
        EXPECT_EQ(calls().first().invocation.program, kOsascript);
        EXPECT_EQ(calls().first().invocation.arguments, (QStringList{"-e", terminalScript(escapedPath(folder))}));
        EXPECT_EQ(m_lines, c.lines) << c.name;
    }
}

TEST_F(CodingAgentLauncherTest, iTermIsStartedFirstWhenItIsNotRunning)
{
    const QString folder = awkwardFolder();
    m_launcher->openTerminal(folder, PreferredTerminal::iterm2);
    settle();
    // Without an AppleScript host nothing is run, and the reason is logged.
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(m_lines, QStringList{"[Pallwyn] iTerm2 cannot be opened: AppleScript is not available on this system"});

    m_registry->setAppleScriptHost(true);
    m_launcher->openTerminal(folder, PreferredTerminal::iterm2);
    settle();
    // When the app is not running, it is opened first with open -a, and the script's false flag
    // tells it so.
    ASSERT_EQ(calls().size(), 2);
    EXPECT_EQ(calls()[0].invocation.program, "/usr/bin/open");
    EXPECT_EQ(calls()[0].invocation.arguments, (QStringList{"-a", "iTerm"}));
    EXPECT_EQ(calls()[1].invocation.arguments, (QStringList{"-e", iTermScript(escapedPath(folder), false)}));

    m_registry->setRunning(kITermId, true);
    m_launcher->openTerminal(folder, PreferredTerminal::iterm2);
    settle();
    ASSERT_EQ(calls().size(), 3);
    EXPECT_EQ(calls()[2].invocation.program, kOsascript);
    // Once the app is running, only the script runs, with the flag set to true.
    EXPECT_EQ(calls()[2].invocation.arguments, (QStringList{"-e", iTermScript(escapedPath(folder), true)}));
}

TEST_F(CodingAgentLauncherTest, warpReadsALaunchConfigurationThatIsRemovedTwoSecondsLater)
{
    const QString folder = awkwardFolder();
    m_launcher->openTerminal(folder, PreferredTerminal::warp);
    // There is no AppleScript host here: the files and URLs are still made, and only the window
    // placement is skipped.
    m_launcher->openTerminal(folder, PreferredTerminal::warp);

    const QStringList files = QDir(warpFolder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 2) << "a second launch makes a second file";
    // Each file carries a fixed prefix and an uppercase UUID, so launches cannot collide. The name
    // without ".yaml" is the configuration's name in the URL.
    const QRegularExpression name("^pallwyn-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.yaml$");
    QList<QUrl> expectedUrls;
    for (const QString &file : files) {
        EXPECT_TRUE(name.match(file).hasMatch()) << file.toStdString();
        // chopped(5) drops ".yaml".
        const QString configuration = file.chopped(5);
        EXPECT_EQ(QString::fromUtf8(readAll(warpFolder() + "/" + file)),
                  warpLaunchConfiguration(configuration, escapedPath(folder)));
        expectedUrls << QUrl("warp://launch/" + configuration);
    }
    // Compared as sets, because the order of entryList need not match the launch order.
    EXPECT_EQ(QSet<QUrl>(m_opener->opened.cbegin(), m_opener->opened.cend()),
              QSet<QUrl>(expectedUrls.cbegin(), expectedUrls.cend()));

    // At 1999 ms both files are still there; the removal fires exactly at the 2 s mark.
    m_scheduler.advance(1999ms);
    EXPECT_EQ(QDir(warpFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    m_scheduler.advance(1ms);
    settle();
    EXPECT_TRUE(QDir(warpFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(m_lines, QStringList{"[Pallwyn] Warp window placement skipped: AppleScript is not available on this system"})
        << "said once";
}

TEST_F(CodingAgentLauncherTest, withAppleScriptWarpsWindowIsPlacedBeforeItsConfigurationGoes)
{
    m_registry->setAppleScriptHost(true);
    bool configurationPresentWhilePlacing = false;
    // The outcome callback checks the folder at the moment osascript runs. This proves the
    // placement happens before the configuration is removed at the same 2 s mark.
    m_runner->setOutcome([&](const ProcessRunner::Invocation &) {
        configurationPresentWhilePlacing = QDir(warpFolder()).entryList(QDir::Files).size() == 1;
        return ProcessRunner::Outcome{};
    });
    m_launcher->openTerminal(path(""), PreferredTerminal::warp);
    m_scheduler.advance(2s);
    settle();
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls().first().invocation.arguments, (QStringList{"-e", warpBoundsScript()}));
    EXPECT_TRUE(configurationPresentWhilePlacing);
    EXPECT_TRUE(QDir(warpFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(CodingAgentLauncherTest, warpStopsSilentlyWhenItsConfigurationCannotBeWritten)
{
    // A plain file where XDG_DATA_HOME points makes the configuration folder impossible to create.
    // The launch then opens nothing, schedules nothing and logs nothing.
    makeTree(path(""), {{"not-a-folder", "file"}});
    ScopedEnvironment dataHome("XDG_DATA_HOME", path("not-a-folder").toLocal8Bit());
    m_launcher->openTerminal(path(""), PreferredTerminal::warp);
    EXPECT_TRUE(m_opener->opened.isEmpty());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
    EXPECT_TRUE(m_lines.isEmpty());
}

TEST_F(CodingAgentLauncherTest, closingTheLauncherRemovesWarpConfigurationsStillInPlace)
{
    m_launcher->openTerminal(path(""), PreferredTerminal::warp);
    ASSERT_EQ(QDir(warpFolder()).entryList(QDir::Files).size(), 1);
    // Destroying the launcher removes the pending configurations itself, without waiting for the
    // scheduler.
    m_launcher.reset();
    EXPECT_TRUE(QDir(warpFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    m_scheduler.advance(2s); // the removal it had scheduled does nothing now
}

TEST_F(CodingAgentLauncherTest, claudeCodeForASessionWritesTheInstructionsWhenMissingThenOpensTheDataFolder)
{
    // With no session, a line is logged and nothing is run.
    m_launcher->openSessionInClaudeCode(std::nullopt, PreferredTerminal::terminal);
    settle();
    EXPECT_EQ(m_lines, QStringList{"[Pallwyn] openSessionInClaudeCode: no current session"});
    EXPECT_TRUE(calls().isEmpty());

    const Session session = sessionUnder(path("root"));
    const QString instructions = session.dataDirectory + "/CLAUDE.md";
    m_lines.clear();
    m_launcher->openSessionInClaudeCode(session, PreferredTerminal::terminal);
    settle();
    // The instructions hold the images path relative to the data folder: three levels up from
    // data/Work/<name> to the root, then down the sessions side.
    EXPECT_EQ(QString::fromUtf8(readAll(instructions)),
              sessionInstructions("../../../sessions/Work/2026-03-05_143045_Standup_k3x9/images"));
    EXPECT_EQ(m_lines, QStringList{"[Pallwyn] Wrote CLAUDE.md to " + session.dataDirectory});
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls().first().invocation.workingDirectory, session.dataDirectory);
    EXPECT_EQ(treeOf(session.dataDirectory), QStringList{"CLAUDE.md=" + sessionInstructions("../../../sessions/Work/2026-03-05_143045_Standup_k3x9/images")})
        << "no temporary file left behind";

    // An existing CLAUDE.md is left as it is and nothing is logged, but the terminal still opens.
    makeTree(session.dataDirectory, {{"CLAUDE.md", "the store's own"}});
    m_lines.clear();
    m_launcher->openSessionInClaudeCode(session, PreferredTerminal::terminal);
    settle();
    EXPECT_EQ(readAll(instructions), "the store's own");
    EXPECT_TRUE(m_lines.isEmpty());
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(CodingAgentLauncherTest, aFailedInstructionFileIsLoggedAndTheTerminalStillOpens)
{
    const Session session = sessionUnder(path("root"));
    ASSERT_TRUE(QDir().mkpath(session.dataDirectory));
    // A read-only tmpfs over the data folder makes the write fail. Where mounting is not allowed,
    // the test is skipped.
    TmpfsMount readOnly(session.dataDirectory, TmpfsMount::readOnly);
    if (!readOnly.error().isEmpty())
        GTEST_SKIP() << readOnly.error().toStdString();
    m_launcher->openSessionInClaudeCode(session, PreferredTerminal::terminal);
    settle();
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_TRUE(m_lines.first().startsWith("[Pallwyn] Failed to write CLAUDE.md: “" + session.dataDirectory + "/CLAUDE.md” could not be written: "))
        << m_lines.first().toStdString();
    EXPECT_EQ(calls().size(), 1);
}

TEST_F(CodingAgentLauncherTest, finderOpensTheSessionFolderMakingItFirst)
{
    // With no session, nothing is opened and nothing is logged.
    m_launcher->openSessionInFinder(std::nullopt);
    EXPECT_TRUE(m_opener->opened.isEmpty());

    const Session session = sessionUnder(path("root"));
    m_launcher->openSessionInFinder(session);
    // The folder did not exist before the call; it is created, so the opener gets a real path.
    EXPECT_TRUE(QDir(session.directory).exists());
    EXPECT_EQ(m_opener->opened, QList{QUrl::fromLocalFile(session.directory)});
    EXPECT_TRUE(m_lines.isEmpty());

    // With opens set to false the opener reports failure, and the launcher logs it with the
    // folder.
    m_opener->opens = false;
    m_launcher->openSessionInFinder(session);
    EXPECT_EQ(m_lines, QStringList{"[Pallwyn] Failed to open " + session.directory});
}

} // namespace
