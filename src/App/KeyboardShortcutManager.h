#pragma once

#include "Platform/GlobalKeyMonitor.h"
#include "Platform/KeyEvent.h"

#include <QObject>
#include <QPointer>
#include <memory>

class AppState;
class PanelController;
class QKeyEvent;

// The keyboard shortcuts: Super+Shift+R starts or stops a session, Super+Shift+N brings up the
// expanded pill while recording, Super+Shift+S or A takes a screenshot while recording, whichever
// application is in front (the global monitor); inside the panel and its own Qt Quick windows the
// same keys and Escape, which collapses the expanded pill and never reaches the panel's views (the
// local monitor, an event filter on the application; the tray icon's menu keeps its keys). A shortcut is exactly Super+Shift: with Caps Lock
// on or another modifier held it does nothing and the key passes on.
// Main thread only.
class KeyboardShortcutManager : public QObject
{
    Q_OBJECT

public:
    // The shortcuts that the rules act on, held with exactly these modifiers, with their
    // descriptions in the interface language (for the desktop's shortcut settings).
    static QList<GlobalKeyMonitor::Shortcut> globalShortcuts();
    static constexpr KeyEvent::Modifiers shortcutModifiers{
        KeyEvent::Modifiers::fromInt(unsigned(KeyEvent::Modifier::command) | unsigned(KeyEvent::Modifier::shift))};

    // panelController may be null, and may go away first: the manager holds it weakly.
    KeyboardShortcutManager(AppState &appState, PanelController *panelController,
                            std::unique_ptr<GlobalKeyMonitor> globalMonitor, QObject *parent = nullptr);
    // Removes both monitors.
    ~KeyboardShortcutManager() override;

    // Adds both monitors; called once. The global one may be unavailable (logged by the monitor).
    void install();
    bool hasGlobalMonitor() const { return m_globalMonitorInstalled; }
    bool hasLocalMonitor() const { return m_localMonitorInstalled; }

    // Applies the rules to a key-down; true when it was handled (a local key-down is then swallowed).
    bool handleKeyEvent(const KeyEvent &event, bool isLocal);

    // A key press inside the application as the rules see it.
    static KeyEvent keyEventFromQt(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleSession(bool wasRecording);
    void expandPill();

    AppState &m_appState;
    QPointer<PanelController> m_panelController;
    std::unique_ptr<GlobalKeyMonitor> m_globalMonitor;
    bool m_globalMonitorInstalled = false;
    bool m_localMonitorInstalled = false;
};
