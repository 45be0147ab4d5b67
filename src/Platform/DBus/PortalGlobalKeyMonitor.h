#pragma once

#include "Platform/GlobalKeyMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>

class PortalRequest;

// Global shortcuts on a Wayland desktop, where an X11 key grab works only while an X11 window has
// the focus: the desktop portal's GlobalShortcuts binds them (KDE Plasma 5.27 and later, newer
// GNOME, Hyprland). start() makes a shortcuts session and binds each shortcut with its description
// and a preferred trigger (the modifiers, Super as LOGO, and the key); the desktop may let the
// person confirm or change the triggers. Each Activated signal of a bound shortcut is one press: a
// second Activated before the shortcut's Deactivated is the key's repeat and is not passed on. A
// portal that has never sent Deactivated may never send it: there, an Activated that comes later
// than a key's repeat would (its timestamp more than longestRepeatGap after the shortcut's last
// Activated) is another press.
//
// Where the session bus has no such portal, or the binding is refused, the fallback monitor (the
// X11 grabs) takes over, and the log says once that the shortcuts then work only while an X11
// window has the focus. Main thread only.
class PortalGlobalKeyMonitor : public QObject, public GlobalKeyMonitor
{
    Q_OBJECT

public:
    // Called on the main thread, at most once per start(), when the portal cannot bind the shortcuts.
    using FallbackMaker = std::function<std::unique_ptr<GlobalKeyMonitor>()>;

    // Longer than the delay before a held key repeats on any usual desktop (500 to 660 ms by
    // default), and far longer than the pause between its repeats.
    static constexpr std::chrono::milliseconds longestRepeatGap{1000};

    explicit PortalGlobalKeyMonitor(FallbackMaker makeFallback,
                                    const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                    QObject *parent = nullptr);
    ~PortalGlobalKeyMonitor() override;

    // Returns true at once: the portal answers later, and the fallback starts when it cannot help.
    bool start(const QList<Shortcut> &shortcuts, KeyEvent::Modifiers modifiers, Handler handler) override;
    // Closes the portal's session, or stops the fallback.
    void stop() override;

    // Whether the portal has bound the shortcuts; whether the fallback took over.
    bool isBound() const { return m_bound; }
    bool usesFallback() const { return m_fallback != nullptr; }

    // The trigger asked of the desktop for a key held with the modifiers, in freedesktop's shortcut
    // notation: the modifiers (Super as LOGO) and the key joined by "+", as in "LOGO+SHIFT+r".
    static QString preferredTrigger(const QString &key, KeyEvent::Modifiers modifiers);

private slots:
    void onActivated(const QDBusMessage &signal);
    void onDeactivated(const QDBusMessage &signal);

private:
    void bindShortcuts();
    void fallBack(const QString &reason);
    void listen(bool on);
    // The shortcut a signal of this session names; null when the signal is for another session or
    // names no shortcut of ours.
    const Shortcut *shortcutOf(const QDBusMessage &signal) const;
    // Whether an Activated of a shortcut that is still active, at this time, is its key's repeat.
    bool isRepeat(const QString &id, quint64 timestamp) const;
    void dropRequest();

    FallbackMaker m_makeFallback;
    QDBusConnection m_bus;
    QList<Shortcut> m_shortcuts;
    KeyEvent::Modifiers m_modifiers;
    Handler m_handler;
    QPointer<PortalRequest> m_request;
    QString m_sessionPath;
    bool m_bound = false;
    // The shortcuts activated and not yet deactivated, by id, with the time of their last Activated.
    QHash<QString, quint64> m_active;
    bool m_portalSendsDeactivated = false;
    std::unique_ptr<GlobalKeyMonitor> m_fallback;
};
