#include "App/KeyboardShortcutManager.h"

#include "App/PanelController.h"
#include "Models/AppState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

namespace {

// The X11 modifier bit of Caps Lock in a key event's native modifiers.
constexpr quint32 x11LockMask = 1u << 1;

const QString untitled = QStringLiteral("Untitled");

} // namespace

KeyboardShortcutManager::KeyboardShortcutManager(AppState &appState, PanelController *panelController,
                                                 std::unique_ptr<GlobalKeyMonitor> globalMonitor, QObject *parent)
    : QObject(parent), m_appState(appState), m_panelController(panelController), m_globalMonitor(std::move(globalMonitor))
{
}

KeyboardShortcutManager::~KeyboardShortcutManager()
{
    if (m_globalMonitor)
        m_globalMonitor->stop();
    if (m_localMonitorInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void KeyboardShortcutManager::install()
{
    if (m_globalMonitor) {
        QPointer<KeyboardShortcutManager> self(this);
        m_globalMonitorInstalled =
            m_globalMonitor->start(globalShortcuts(), shortcutModifiers, [self](const KeyEvent &event) {
                if (self)
                    self->handleKeyEvent(event, false);
            });
    }
    QCoreApplication::instance()->installEventFilter(this);
    m_localMonitorInstalled = true;
}

QList<GlobalKeyMonitor::Shortcut> KeyboardShortcutManager::globalShortcuts()
{
    const auto label = [](const char *english) { return QCoreApplication::translate("L", english); };
    return {
        {QStringLiteral("start-stop-session"), QStringLiteral("r"),
         label(QT_TRANSLATE_NOOP("L", "Start or stop a session"))},
        {QStringLiteral("expand-panel"), QStringLiteral("n"),
         label(QT_TRANSLATE_NOOP("L", "Show the expanded panel while recording"))},
        {QStringLiteral("screenshot"), QStringLiteral("s"),
         label(QT_TRANSLATE_NOOP("L", "Take a screenshot while recording"))},
        {QStringLiteral("screenshot-second-key"), QStringLiteral("a"),
         label(QT_TRANSLATE_NOOP("L", "Take a screenshot while recording (second shortcut)"))},
    };
}

bool KeyboardShortcutManager::handleKeyEvent(const KeyEvent &event, bool isLocal)
{
    if (event.modifierFlags != shortcutModifiers) {
        if (isLocal && event.isEscape) {
            if (m_panelController)
                m_panelController->collapse();
            return true;
        }
        return false;
    }
    if (!event.charactersIgnoringModifiers)
        return false;
    const QString key = event.charactersIgnoringModifiers->toLower();
    const bool recording = m_appState.isRecording();
    if (key == QLatin1String("r")) {
        QTimer::singleShot(0, this, [this, recording] { toggleSession(recording); });
        return true;
    }
    if (key == QLatin1String("n")) {
        if (recording)
            expandPill();
        return true;
    }
    if (key == QLatin1String("s") || key == QLatin1String("a")) {
        if (recording)
            QTimer::singleShot(0, this, [this] { m_appState.captureFullScreenshot(); });
        return true;
    }
    return false;
}

void KeyboardShortcutManager::toggleSession(bool wasRecording)
{
    if (wasRecording) {
        m_appState.stopSession();
        if (m_panelController)
            m_panelController->hidePanel();
        return;
    }
    if (m_panelController)
        m_panelController->orderFront();
    m_appState.startSession(untitled, untitled);
}

void KeyboardShortcutManager::expandPill()
{
    if (!m_appState.isPillExpanded())
        m_appState.setIsPillExpanded(true);
    if (m_panelController)
        m_panelController->orderFront();
}

KeyEvent KeyboardShortcutManager::keyEventFromQt(const QKeyEvent &event)
{
    KeyEvent key;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        key.modifierFlags |= KeyEvent::Modifier::shift;
    if (modifiers & Qt::ControlModifier)
        key.modifierFlags |= KeyEvent::Modifier::control;
    if (modifiers & Qt::AltModifier)
        key.modifierFlags |= KeyEvent::Modifier::option;
    if (modifiers & Qt::MetaModifier)
        key.modifierFlags |= KeyEvent::Modifier::command;
    if (modifiers & Qt::KeypadModifier)
        key.modifierFlags |= KeyEvent::Modifier::numericPad;
    // Qt has no Caps Lock modifier; X11 reports it in the key event's own modifier state.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && (event.nativeModifiers() & x11LockMask))
        key.modifierFlags |= KeyEvent::Modifier::capsLock;

    const int code = event.key();
    key.isEscape = code == Qt::Key_Escape;
    // Qt names a letter key by its capital whatever the modifiers; other printable keys by their
    // character; keys that type nothing by values from 0x01000000 on.
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
        key.charactersIgnoringModifiers = QString(QChar(code)).toLower();
    else if (code > 0 && code < 0x01000000) {
        const char32_t character = char32_t(code);
        key.charactersIgnoringModifiers = QString::fromUcs4(&character, 1).toLower();
    }
    return key;
}

bool KeyboardShortcutManager::eventFilter(QObject *watched, QEvent *event)
{
    // A key press reaches the window first and then its items; the rules judge it once, at the window.
    // Only the panel and its own Qt Quick windows: the tray icon's menu is a widget popup, where
    // Escape closes the menu as in any other.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QQuickWindow *>(watched))
        return false;
    return handleKeyEvent(keyEventFromQt(*static_cast<QKeyEvent *>(event)), true);
}
