#include "Platform/DBus/PortalGlobalKeyMonitor.h"

#include "Platform/DBus/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPortalKeys, "com.pallwyn.app.PortalGlobalKeyMonitor")

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One shortcut as BindShortcuts takes it: (sa{sv}), its id and its properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

PortalGlobalKeyMonitor::PortalGlobalKeyMonitor(FallbackMaker makeFallback, const QDBusConnection &bus,
                                               QObject *parent)
    : QObject(parent), m_makeFallback(std::move(makeFallback)), m_bus(bus)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalKeyMonitor::~PortalGlobalKeyMonitor()
{
    stop();
}

QString PortalGlobalKeyMonitor::preferredTrigger(const QString &key, KeyEvent::Modifiers modifiers)
{
    QStringList parts;
    if (modifiers & KeyEvent::Modifier::control)
        parts.append(QStringLiteral("CTRL"));
    if (modifiers & KeyEvent::Modifier::option)
        parts.append(QStringLiteral("ALT"));
    if (modifiers & KeyEvent::Modifier::command)
        parts.append(QStringLiteral("LOGO"));
    if (modifiers & KeyEvent::Modifier::shift)
        parts.append(QStringLiteral("SHIFT"));
    parts.append(key);
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalKeyMonitor::start(const QList<Shortcut> &shortcuts, KeyEvent::Modifiers modifiers,
                                   Handler handler)
{
    stop();
    m_shortcuts = shortcuts;
    m_modifiers = modifiers;
    m_handler = std::move(handler);
    const QString sessionToken = PortalRequest::newToken();
    m_request = new PortalRequest(m_bus, this);
    m_request->start(
        shortcutsInterface, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), sessionToken}},
        [this, sessionToken](uint response, const QVariantMap &results) {
            if (response != PortalRequest::success) {
                fallBack(QStringLiteral("the desktop made no shortcuts session"));
                return;
            }
            const QVariant handle = results.value(QStringLiteral("session_handle"));
            m_sessionPath = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                ? handle.value<QDBusObjectPath>().path()
                                : handle.toString();
            if (m_sessionPath.isEmpty())
                m_sessionPath = PortalRequest::pathFor(m_bus, QStringLiteral("session"), sessionToken);
            bindShortcuts();
        },
        [this](const QDBusError &error) {
            fallBack(QStringLiteral("the desktop offers no global shortcuts portal (%1)").arg(error.name()));
        });
    return true;
}

void PortalGlobalKeyMonitor::bindShortcuts()
{
    // Listening first: a press right after the binding is not missed.
    listen(true);
    QList<PortalShortcut> bound;
    for (const Shortcut &shortcut : std::as_const(m_shortcuts))
        bound.append({shortcut.id,
                      {{QStringLiteral("description"), shortcut.description},
                       {QStringLiteral("preferred_trigger"), preferredTrigger(shortcut.key, m_modifiers)}}});
    dropRequest();
    m_request = new PortalRequest(m_bus, this);
    m_request->start(
        shortcutsInterface, QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_sessionPath)), QVariant::fromValue(bound), QString()}, {},
        [this](uint response, const QVariantMap &) {
            if (response != PortalRequest::success) {
                fallBack(QStringLiteral("the desktop did not bind them"));
                return;
            }
            m_bound = true;
            qCInfo(lcPortalKeys) << "Global shortcuts are bound by the desktop portal";
        },
        [this](const QDBusError &error) {
            fallBack(QStringLiteral("the desktop could not bind them (%1)").arg(error.name()));
        });
}

void PortalGlobalKeyMonitor::stop()
{
    dropRequest();
    listen(false);
    if (!m_sessionPath.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::service, m_sessionPath,
                                                       sessionInterface, QStringLiteral("Close")));
    m_sessionPath.clear();
    m_bound = false;
    m_active.clear();
    m_portalSendsDeactivated = false;
    if (m_fallback)
        m_fallback->stop();
    m_fallback.reset();
    m_handler = nullptr;
}

void PortalGlobalKeyMonitor::fallBack(const QString &reason)
{
    const Handler handler = m_handler;
    const QList<Shortcut> shortcuts = m_shortcuts;
    const KeyEvent::Modifiers modifiers = m_modifiers;
    stop();
    qCWarning(lcPortalKeys).noquote()
        << QStringLiteral(
               "Global shortcuts through the desktop portal: %1. They are grabbed on the X display instead, "
               "where on this desktop they work only while a window of an X11 program has the focus")
               .arg(reason);
    m_fallback = m_makeFallback ? m_makeFallback() : nullptr;
    if (m_fallback)
        m_fallback->start(shortcuts, modifiers, handler);
}

void PortalGlobalKeyMonitor::listen(bool on)
{
    const auto connectSignal = [&](const QString &name, const char *slot) {
        if (on)
            m_bus.connect(PortalRequest::service, PortalRequest::objectPath, shortcutsInterface, name, this,
                          slot);
        else
            m_bus.disconnect(PortalRequest::service, PortalRequest::objectPath, shortcutsInterface, name,
                             this, slot);
    };
    connectSignal(QStringLiteral("Activated"), SLOT(onActivated(QDBusMessage)));
    connectSignal(QStringLiteral("Deactivated"), SLOT(onDeactivated(QDBusMessage)));
}

const GlobalKeyMonitor::Shortcut *PortalGlobalKeyMonitor::shortcutOf(const QDBusMessage &signal) const
{
    const QVariantList arguments = signal.arguments();
    if (arguments.size() < 2 || m_sessionPath.isEmpty())
        return nullptr;
    if (arguments.at(0).value<QDBusObjectPath>().path() != m_sessionPath)
        return nullptr;
    const QString id = arguments.at(1).toString();
    for (const Shortcut &shortcut : m_shortcuts) {
        if (shortcut.id == id)
            return &shortcut;
    }
    return nullptr;
}

void PortalGlobalKeyMonitor::onActivated(const QDBusMessage &signal)
{
    const Shortcut *shortcut = shortcutOf(signal);
    if (!shortcut || !m_handler)
        return;
    const quint64 timestamp = signal.arguments().value(2).toULongLong();
    const bool repeat = m_active.contains(shortcut->id) && isRepeat(shortcut->id, timestamp);
    m_active.insert(shortcut->id, timestamp);
    if (repeat)
        return;
    KeyEvent event;
    event.modifierFlags = m_modifiers;
    event.charactersIgnoringModifiers = shortcut->key;
    // The handler may stop the monitor; keep it alive for this call.
    const Handler handler = m_handler;
    handler(event);
}

void PortalGlobalKeyMonitor::onDeactivated(const QDBusMessage &signal)
{
    if (const Shortcut *shortcut = shortcutOf(signal)) {
        m_active.remove(shortcut->id);
        m_portalSendsDeactivated = true;
    }
}

bool PortalGlobalKeyMonitor::isRepeat(const QString &id, quint64 timestamp) const
{
    // Still active: the key is held and the desktop repeats it, unless the portal never says when
    // a key is let go and this comes later than a repeat would.
    if (m_portalSendsDeactivated)
        return true;
    const quint64 last = m_active.value(id);
    return timestamp <= last || timestamp - last <= quint64(longestRepeatGap.count());
}

void PortalGlobalKeyMonitor::dropRequest()
{
    if (!m_request)
        return;
    m_request->close();
    m_request->deleteLater();
    m_request = nullptr;
}
