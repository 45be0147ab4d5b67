#include "Platform/DBus/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>
#include <atomic>
#include <utility>

namespace {
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
}

PortalRequest::PortalRequest(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

PortalRequest::~PortalRequest()
{
    close();
}

QString PortalRequest::newToken()
{
    static std::atomic<quint32> counter{0};
    return QStringLiteral("pallwyn_%1_%2").arg(++counter).arg(QRandomGenerator::global()->generate());
}

QString PortalRequest::pathFor(const QDBusConnection &bus, const QString &kind, const QString &token)
{
    // The unique name ":1.42" becomes "1_42".
    QString sender = bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(objectPath, kind, sender, token);
}

void PortalRequest::start(const QString &interface, const QString &method, const QVariantList &arguments,
                          QVariantMap options, Finished finished, Failed failed)
{
    m_finished = std::move(finished);
    m_failed = std::move(failed);
    m_open = true;
    if (!m_bus.isConnected()) {
        // A call on a bus that is not there is never answered, not even with an error.
        QMetaObject::invokeMethod(this, [this] { fail(QDBusError(QDBusError::Disconnected,
                                                                  QStringLiteral("there is no session bus"))); },
                                  Qt::QueuedConnection);
        return;
    }
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    listenAt(pathFor(m_bus, QStringLiteral("request"), token));

    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    call.setArguments(arguments + QVariantList{options});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        if (!m_open)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *answered;
        if (reply.isError()) {
            fail(reply.error());
            return;
        }
        if (reply.value().path() != m_path)
            listenAt(reply.value().path());
    });
}

void PortalRequest::fail(const QDBusError &error)
{
    if (!m_open)
        return;
    m_open = false;
    stopListening();
    m_finished = nullptr;
    if (const Failed failed = std::exchange(m_failed, nullptr))
        failed(error);
}

void PortalRequest::close()
{
    if (!m_open)
        return;
    m_open = false;
    stopListening();
    m_finished = nullptr;
    m_failed = nullptr;
    if (!m_path.isEmpty())
        m_bus.asyncCall(
            QDBusMessage::createMethodCall(service, m_path, requestInterface, QStringLiteral("Close")));
}

void PortalRequest::listenAt(const QString &path)
{
    stopListening();
    m_path = path;
    m_bus.connect(service, m_path, requestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
}

void PortalRequest::stopListening()
{
    if (!m_path.isEmpty())
        m_bus.disconnect(service, m_path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
}

void PortalRequest::onResponse(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (!m_open || message.path() != m_path || arguments.size() != 2)
        return;
    m_open = false;
    stopListening();
    m_failed = nullptr;
    const QVariantMap results = qdbus_cast<QVariantMap>(arguments.at(1));
    if (const Finished finished = std::exchange(m_finished, nullptr))
        finished(arguments.at(0).toUInt(), results);
}
