#include "Models/CodingAgentLauncher.h"

#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/FileMover.h"
#include "Extensions/MainThread.h"
#include "Extensions/Storage.h"
#include "Models/CodingAgentTexts.h"
#include "Platform/AppRegistry.h"
#include "Platform/ProcessRunner.h"
#include "Platform/UrlOpener.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>
#include <cstdio>
#include <thread>

using namespace CodingAgentTexts;

namespace {

const QString kOsascript = QStringLiteral("/usr/bin/osascript");

void writeToStandardError(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// osascript's error output as text; output that is not UTF-8 is "unknown".
QString decodedOrUnknown(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QStringLiteral("unknown") : text;
}

} // namespace

CodingAgentLauncher::CodingAgentLauncher(std::shared_ptr<ProcessRunner> processRunner,
                                         std::shared_ptr<AppRegistry> appRegistry,
                                         std::shared_ptr<UrlOpener> urlOpener, Scheduler &scheduler,
                                         Intervals intervals, QObject *parent)
    : QObject(parent),
      m_processRunner(std::move(processRunner)),
      m_appRegistry(std::move(appRegistry)),
      m_urlOpener(std::move(urlOpener)),
      m_scheduler(scheduler),
      m_intervals(intervals),
      m_console(writeToStandardError)
{
}

CodingAgentLauncher::~CodingAgentLauncher()
{
    m_pool.waitForDone();
    // Warp has had its URL; a configuration left behind would stay in its list for good.
    for (auto &[configuration, removal] : m_warpConfigurations) {
        removal.cancel();
        QFile::remove(configuration);
    }
}

void CodingAgentLauncher::setConsole(Console console)
{
    m_console = std::move(console);
}

void CodingAgentLauncher::openSessionInFinder(const std::optional<Session> &session)
{
    if (!session)
        return;
    try {
        Storage::ensureDirectoryExists(session->directory);
    } catch (const Error &) {
        // Opening a folder that could not be made fails visibly in the file manager.
    }
    open(QUrl::fromLocalFile(session->directory));
}

void CodingAgentLauncher::openSessionInClaudeCode(const std::optional<Session> &session, PreferredTerminal terminal)
{
    if (!session) {
        console(QStringLiteral("[Pallwyn] openSessionInClaudeCode: no current session"));
        return;
    }
    try {
        Storage::ensureDirectoryExists(session->dataDirectory);
    } catch (const Error &) {
        // The instruction file then fails with its own line.
    }
    writeInstructionsIfMissing(*session);
    openTerminal(session->dataDirectory, terminal);
}

void CodingAgentLauncher::writeInstructionsIfMissing(const Session &session)
{
    const QString dataFolder = session.dataDirectory;
    const QString path = dataFolder + QStringLiteral("/CLAUDE.md");
    if (FileMover::itemExists(path))
        return; // the store's own instructions, or whatever stands there, stay as they are
    const QString images = relativePath(dataFolder, session.directory + QStringLiteral("/images"));
    try {
        if (!DurableFile::writeNew(path, sessionInstructions(images).toUtf8()))
            return; // another writer got there first
        console(QStringLiteral("[Pallwyn] Wrote CLAUDE.md to ") + dataFolder);
    } catch (const Error &error) {
        console(QStringLiteral("[Pallwyn] Failed to write CLAUDE.md: ") + error.localizedDescription());
    }
}

void CodingAgentLauncher::openTerminal(const QString &folder, PreferredTerminal terminal)
{
    if (!isLaunchablePath(folder)) {
        console(QStringLiteral("[Pallwyn] Refusing to open a terminal in a folder whose path holds control "
                               "characters: ")
                + visiblePath(folder));
        return;
    }
    const QString escaped = escapedPath(folder);
    switch (terminal) {
    case PreferredTerminal::terminal: openInTerminal(folder, escaped); break;
    case PreferredTerminal::iterm2: openInITerm(escaped); break;
    case PreferredTerminal::warp: openInWarp(escaped); break;
    }
}

void CodingAgentLauncher::openInTerminal(const QString &folder, const QString &escaped)
{
    if (m_appRegistry->hasAppleScriptHost()) {
        const QString script = terminalScript(escaped);
        m_pool.start([this, script] { runOsascript({QStringLiteral("-e"), script}); });
        return;
    }
    const QString program = m_appRegistry->executable(bundleIdentifier(PreferredTerminal::terminal))
                                .value_or(QStringLiteral("x-terminal-emulator"));
    const ProcessRunner::Invocation invocation{
        program,
        {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), emulatorShellLine(), QStringLiteral("sh"), folder},
        folder,
        std::nullopt};
    m_pool.start([this, invocation] {
        if (const std::optional<QString> error = m_processRunner->startDetached(invocation))
            consoleFromPool(QStringLiteral("[Pallwyn] x-terminal-emulator launch failed: ") + *error);
    });
}

void CodingAgentLauncher::openInITerm(const QString &escaped)
{
    if (!m_appRegistry->hasAppleScriptHost()) {
        console(QStringLiteral("[Pallwyn] iTerm2 cannot be opened: AppleScript is not available on this system"));
        return;
    }
    const bool running = m_appRegistry->isRunning(bundleIdentifier(PreferredTerminal::iterm2));
    m_pool.start([this, escaped, running] {
        if (!running) {
            // Whether it started shows in the script's own failure.
            m_processRunner->run({QStringLiteral("/usr/bin/open"), {QStringLiteral("-a"), QStringLiteral("iTerm")}, {}, std::nullopt});
            std::this_thread::sleep_for(m_intervals.iTermStartPause);
        }
        runOsascript({QStringLiteral("-e"), iTermScript(escaped, running)});
    });
}

void CodingAgentLauncher::openInWarp(const QString &escaped)
{
    const QString folder = warpLaunchConfigurationsFolder();
    try {
        Storage::ensureDirectoryExists(folder);
    } catch (const Error &) {
        // Writing the configuration then fails, and the launch stops there.
    }
    const QString name = QStringLiteral("pallwyn-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString configuration = folder + QLatin1Char('/') + name + QStringLiteral(".yaml");
    try {
        if (!DurableFile::writeNew(configuration, warpLaunchConfiguration(name, escaped).toUtf8()))
            return; // a configuration of that name is not ours to open
    } catch (const Error &) {
        return;
    }
    const QUrl url(QStringLiteral("warp://launch/") + name, QUrl::StrictMode);
    if (url.isValid())
        open(url);
    m_warpConfigurations[configuration] = m_scheduler.schedule(m_intervals.warpConfigurationLifetime,
                                                               [this, configuration] { finishWarpLaunch(configuration); });
}

void CodingAgentLauncher::finishWarpLaunch(QString configuration)
{
    m_warpConfigurations.erase(configuration);
    if (m_appRegistry->hasAppleScriptHost()) {
        m_pool.start([this, configuration] {
            runOsascript({QStringLiteral("-e"), warpBoundsScript()});
            QFile::remove(configuration);
        });
        return;
    }
    if (!m_placementSkipReported) {
        m_placementSkipReported = true;
        console(QStringLiteral("[Pallwyn] Warp window placement skipped: AppleScript is not available on this system"));
    }
    QFile::remove(configuration);
}

void CodingAgentLauncher::open(const QUrl &url)
{
    if (!m_urlOpener->openUrl(url))
        console(QStringLiteral("[Pallwyn] Failed to open ") + url.toDisplayString(QUrl::PreferLocalFile));
}

void CodingAgentLauncher::runOsascript(const QStringList &arguments)
{
    const ProcessRunner::Outcome outcome = m_processRunner->run({kOsascript, arguments, {}, std::nullopt});
    if (outcome.startError)
        consoleFromPool(QStringLiteral("[Pallwyn] osascript launch failed: ") + *outcome.startError);
    else if (!outcome.succeeded())
        consoleFromPool(QStringLiteral("[Pallwyn] osascript failed (%1): %2")
                            .arg(QString::number(outcome.exitStatus), decodedOrUnknown(outcome.standardError)));
}

void CodingAgentLauncher::console(const QString &line)
{
    if (m_console)
        m_console(line);
}

void CodingAgentLauncher::consoleFromPool(const QString &line)
{
    runOnMain(this, [this, line] { console(line); });
}

void CodingAgentLauncher::waitForLaunches()
{
    m_pool.waitForDone();
}

QString CodingAgentLauncher::warpLaunchConfigurationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/warp-terminal/launch_configurations");
}
