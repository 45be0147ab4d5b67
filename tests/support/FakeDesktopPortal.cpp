#include "support/FakeDesktopPortal.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QTimer>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The connection name of the fake's own connection, one for each fake alive.
QString connectionName(const void *fake)
{
    return QStringLiteral("fake-desktop-portal-%1").arg(quintptr(fake));
}

QString callerElement(const QString &sender)
{
    QString element = sender;
    return element.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

QVariantMap optionsOf(const QVariant &argument)
{
    return qdbus_cast<QVariantMap>(argument);
}
} // namespace

FakeDesktopPortal::FakeDesktopPortal(const QString &busAddress, QSet<QString> interfaces)
    : m_bus(QDBusConnection::connectToBus(busAddress, connectionName(this))),
      m_interfaces(std::move(interfaces))
{
    m_serving = m_bus.isConnected() &&
                m_bus.registerVirtualObject(portalPath, this, QDBusConnection::SubPath) &&
                m_bus.registerService(portalService);
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    m_bus.unregisterObject(portalPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(connectionName(this));
}

QString FakeDesktopPortal::introspect(const QString &) const
{
    return {};
}

bool FakeDesktopPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    Call call{message.interface(), message.member(), message.path(), message.arguments(), QString()};
    const bool onDesktop = call.path == portalPath;
    if (call.member == QLatin1String("Close")) {
        m_calls.append(call);
        connection.send(message.createReply());
        return true;
    }
    if (!onDesktop || !m_interfaces.contains(call.interface)) {
        m_calls.append(call);
        connection.send(message.createErrorReply(
            QDBusError::UnknownMethod, QStringLiteral("No such interface \"%1\"").arg(call.interface)));
        return true;
    }
    const QVariantMap options = call.arguments.isEmpty() ? QVariantMap() : optionsOf(call.arguments.last());
    call.requestPath = QStringLiteral("%1/request/%2/%3")
                           .arg(portalPath, callerElement(message.service()),
                                options.value(QStringLiteral("handle_token")).toString());
    m_calls.append(call);
    if (onCall)
        onCall(call);
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(call.requestPath))));
    if (const Answer answer = m_answers.value(call.member)) {
        const auto [response, results] = answer(call);
        // After the reply, as a portal answers once the desktop has done its part.
        QTimer::singleShot(0, this, [this, path = call.requestPath, response, results] {
            respond(path, response, results);
        });
    }
    return true;
}

void FakeDesktopPortal::respond(const QString &requestPath, uint response, const QVariantMap &results)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    m_bus.send(signal);
}

void FakeDesktopPortal::activate(const QString &sessionPath, const QString &shortcutId, quint64 timestamp)
{
    sendShortcutSignal(QStringLiteral("Activated"), sessionPath, shortcutId, timestamp);
}

void FakeDesktopPortal::deactivate(const QString &sessionPath, const QString &shortcutId, quint64 timestamp)
{
    sendShortcutSignal(QStringLiteral("Deactivated"), sessionPath, shortcutId, timestamp);
}

void FakeDesktopPortal::sendShortcutSignal(const QString &name, const QString &sessionPath,
                                           const QString &shortcutId, quint64 timestamp)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, name);
    signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << shortcutId << timestamp << QVariantMap();
    m_bus.send(signal);
}

QString FakeDesktopPortal::sessionPathFor(const Call &createSession)
{
    const QVariantMap options = optionsOf(createSession.arguments.last());
    QString path = createSession.requestPath.section(QLatin1Char('/'), 0, -2)
                       .replace(QStringLiteral("/request/"), QStringLiteral("/session/"));
    return path + QLatin1Char('/') + options.value(QStringLiteral("session_handle_token")).toString();
}

QList<FakeDesktopPortal::Call> FakeDesktopPortal::callsOf(const QString &member) const
{
    QList<Call> found;
    for (const Call &call : m_calls) {
        if (call.member == member)
            found.append(call);
    }
    return found;
}
