#pragma once

#include "App/PanelController.h"
#include "Models/AppState.h"
#include "Platform/GlobalKeyMonitor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class InterfaceLanguage;
class KeyboardShortcutManager;
class QQmlEngine;
class StatusBarController;

// The application's delegate: creates the application state, and at launch prepares the storage
// root, builds the panel, the tray icon and the keyboard shortcuts, shows the panel, starts loading
// the speech model and looks for interrupted sessions; at quit (the tray menu, a signal, the end of
// the desktop session) it stops and finalizes an open session. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // What the delegate builds the desktop shell with, besides the application state.
    struct Shell
    {
        QQmlEngine *engine = nullptr;
        PanelController::ThemeReader isDark;
        // The global shortcuts' monitor; none: only the shortcuts inside the panel work.
        std::function<std::unique_ptr<GlobalKeyMonitor>()> makeGlobalKeyMonitor;
        // The root view's QML document; empty: the module's PillContentView.
        QUrl rootView;
    };

    // Makes the application state, on the main thread; its services start as they are made.
    using AppStateMaker = std::function<std::unique_ptr<AppState>()>;

    // Creates the application state with makeAppState.
    AppDelegate(const AppStateMaker &makeAppState, Shell shell, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch, in its fixed order. Call once, with the event loop about to run.
    void applicationDidFinishLaunching();
    // Stops a recording session and finalizes the open session; safe to call more than once.
    void applicationWillTerminate();
    // The tray menu's session entry: stops a recording session, or shows the panel and starts one.
    void handleMenuAction();

    // Writes the storage root's CLAUDE.md when nothing is at its path; errors are dropped.
    static void ensureClaudeMd(const QString &folder);
    static QString claudeMdText();

    AppState &appState() { return *m_appState; }
    PanelController *panelController() const { return m_panelController.get(); }
    StatusBarController *statusBarController() const { return m_statusBarController.get(); }
    KeyboardShortcutManager *keyboardManager() const { return m_keyboardManager.get(); }

private:
    Shell m_shell;
    std::unique_ptr<StatusBarController> m_statusBarController;
    std::unique_ptr<PanelController> m_panelController;
    std::unique_ptr<KeyboardShortcutManager> m_keyboardManager;
    std::unique_ptr<AppState> m_appState;
    // The label table of the state's interface language; goes before the state.
    std::unique_ptr<InterfaceLanguage> m_interfaceLanguage;
};
