#include "App/AppDelegate.h"

#include "App/FloatingPanel.h"
#include "App/InterfaceLanguage.h"
#include "App/KeyboardShortcutManager.h"
#include "App/PagesSetup.h"
#include "App/StatusBarController.h"
#include "Extensions/DurableFile.h"
#include "Extensions/Error.h"
#include "Extensions/Storage.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

namespace {

const QString untitled = QStringLiteral("Untitled");

} // namespace

AppDelegate::AppDelegate(const AppStateMaker &makeAppState, Shell shell, QObject *parent)
    : QObject(parent), m_shell(std::move(shell)), m_appState(makeAppState())
{
}

AppDelegate::~AppDelegate()
{
    // The controllers hold the state; they go first.
    m_keyboardManager.reset();
    m_statusBarController.reset();
    m_panelController.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Console lines reach a terminal or a log at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    // No task bar entry and no main window: the panel keeps itself out of the task bar, and the
    // application stays while the panel is hidden (set where the application object is made).

    const QString root = Storage::pallwynRoot();
    for (const QString &folder : {QStringLiteral("sessions"), QStringLiteral("data")}) {
        try {
            Storage::ensureDirectoryExists(QDir(root).filePath(folder));
        } catch (...) {
            // A session start reports a root it cannot use.
        }
    }
    ensureClaudeMd(root);

    // The labels' table and the pages' environment come before any view loads.
    if (m_shell.engine)
        m_interfaceLanguage = setUpPages(*m_shell.engine, *m_appState);
    m_panelController = std::make_unique<PanelController>(*m_appState, *m_shell.engine, m_shell.isDark, m_shell.rootView);

    QPointer<AppDelegate> self(this);
    m_statusBarController = std::make_unique<StatusBarController>(*m_appState, [self] {
        if (self)
            self->handleMenuAction();
    });

    m_keyboardManager = std::make_unique<KeyboardShortcutManager>(
        *m_appState, m_panelController.get(), m_shell.makeGlobalKeyMonitor ? m_shell.makeGlobalKeyMonitor() : nullptr);
    m_keyboardManager->install();

    m_panelController->orderFront();

    QTimer::singleShot(0, m_appState.get(), [state = m_appState.get()] { state->loadModel(); });

    if (!m_appState->showOnboarding())
        m_appState->checkForInterruptedSessions();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_appState->isRecording())
        m_appState->stopSession();
    if (m_appState->hasCurrentSession())
        m_appState->finalizeSession();
}

void AppDelegate::handleMenuAction()
{
    if (m_appState->isRecording()) {
        m_appState->stopSession();
        return;
    }
    if (m_panelController)
        m_panelController->orderFront();
    QTimer::singleShot(0, m_appState.get(), [state = m_appState.get()] { state->startSession(untitled, untitled); });
}

QString AppDelegate::claudeMdText()
{
    const QStringList lines{
        QStringLiteral("# Pallwyn Transcripts"),
        QString(),
        QStringLiteral("This folder contains voice transcription sessions captured by Pallwyn."),
        QString(),
        QStringLiteral("## Folder structure"),
        QString(),
        QStringLiteral("```"),
        QStringLiteral("sessions/"),
        QStringLiteral("  <topic>/"),
        QStringLiteral("    <date_title>/"),
        QStringLiteral("      Session.md      \u2190 human-readable transcript (markdown)"),
        QStringLiteral("      images/         \u2190 screenshots and pasted images"),
        QStringLiteral("data/"),
        QStringLiteral("  <topic>/"),
        QStringLiteral("    <date_title>/"),
        QStringLiteral("      session.jsonl   \u2190 raw event stream (machine-readable)"),
        QStringLiteral("```"),
        QString(),
        QStringLiteral("## Rules"),
        QString(),
        QStringLiteral("- **Always read the relevant `Session.md` file(s) before answering any question about a session or topic.** Do not guess content from filenames or folder structure alone."),
        QStringLiteral("- When multiple sessions exist under a topic, read all of them to build full context unless the user specifies which one."),
        QStringLiteral("- `Session.md` is the primary source of truth. The JSONL files in `data/` contain raw events and are only needed for programmatic analysis."),
        QStringLiteral("- Transcription text may contain minor speech-to-text errors. Infer intended meaning from context rather than taking every word literally."),
    };
    return lines.join(QLatin1Char('\n'));
}

void AppDelegate::ensureClaudeMd(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("CLAUDE.md"));
    // Anything at the path counts, a dangling link included: the user's file is never replaced.
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink())
        return;
    try {
        // Whole or not at all: a file left empty by a full disk would count as there from then on.
        DurableFile::writeNew(path, claudeMdText().toUtf8());
    } catch (const Error &) {
        // not reported: the program goes on without the file, and the next start tries again
    }
}
