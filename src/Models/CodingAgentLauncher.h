#pragma once

#include "Extensions/Clock.h"
#include "Extensions/Scheduler.h"
#include "Models/PreferredTerminal.h"
#include "Models/Session.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AppRegistry;
class ProcessRunner;
class UrlOpener;

// Opens things for the user around a session: the session's folder in the file manager, and the
// coding agent Claude Code in the chosen terminal, working in a session's data folder (whose
// instruction file it writes when missing) or in any other folder.
//
// Where AppleScript is available (AppRegistry::hasAppleScriptHost), Terminal and iTerm2 are driven
// by their scripts through osascript, and Warp's window is placed by one. On Linux, Terminal is the
// desktop's terminal emulator, started with the folder as working directory and the shell line as
// program arguments (the folder reaches the shell as an argument, never as shell text); iTerm2
// cannot be opened; Warp opens through a launch configuration and its URL, without placement.
// A folder whose path holds control characters or line separators is refused with a console line.
//
// Nothing is shown to the user: failures end in a console line ("[Pallwyn] ...") or silently.
//
// Thread: main. Programs run, and the pause after starting iTerm2 is waited, on the launcher's own
// thread pool; console lines always reach the console on the main thread.
class CodingAgentLauncher : public QObject
{
    Q_OBJECT

public:
    struct Intervals
    {
        // After iTerm2 was started and before its script runs.
        Clock::duration iTermStartPause = std::chrono::seconds(1);
        // How long Warp's launch configuration stays for Warp to read it.
        Clock::duration warpConfigurationLifetime = std::chrono::seconds(2);
    };

    // Receives each console line, on the main thread.
    using Console = std::function<void(const QString &line)>;

    CodingAgentLauncher(std::shared_ptr<ProcessRunner> processRunner, std::shared_ptr<AppRegistry> appRegistry,
                        std::shared_ptr<UrlOpener> urlOpener, Scheduler &scheduler, Intervals intervals,
                        QObject *parent = nullptr);
    // Waits for the launches under way and removes the Warp configurations still in place.
    ~CodingAgentLauncher() override;

    // Where console lines go; standard error unless set.
    void setConsole(Console console);

    // With a session: makes sure its folder (Session.md and images) exists and opens it.
    void openSessionInFinder(const std::optional<Session> &session);
    // With a session: makes sure its data folder exists, writes its CLAUDE.md when none is there,
    // and opens the terminal there. Without one: a console line only.
    void openSessionInClaudeCode(const std::optional<Session> &session, PreferredTerminal terminal);
    // Starts the agent in the folder in the given terminal; returns at once. The folder is not made.
    void openTerminal(const QString &folder, PreferredTerminal terminal);

    // Blocks until every launch on the pool has ended; their console lines are then queued for the
    // main thread.
    void waitForLaunches();

    // Warp's launch configurations: warp-terminal/launch_configurations in the user's data folder
    // ($XDG_DATA_HOME, else ~/.local/share).
    static QString warpLaunchConfigurationsFolder();

private:
    void writeInstructionsIfMissing(const Session &session);
    void openInTerminal(const QString &folder, const QString &escaped);
    void openInITerm(const QString &escaped);
    void openInWarp(const QString &escaped);
    void finishWarpLaunch(QString configuration);
    void open(const QUrl &url);
    // Blocking; on the pool.
    void runOsascript(const QStringList &arguments);
    void console(const QString &line);
    void consoleFromPool(const QString &line);

    std::shared_ptr<ProcessRunner> m_processRunner;
    std::shared_ptr<AppRegistry> m_appRegistry;
    std::shared_ptr<UrlOpener> m_urlOpener;
    Scheduler &m_scheduler;
    const Intervals m_intervals;
    Console m_console;
    // Warp configurations waiting for their removal, by path.
    std::map<QString, Scheduler::Task> m_warpConfigurations;
    bool m_placementSkipReported = false;
    // Last, so that it is destroyed (waiting for its work) first.
    QThreadPool m_pool;
};
