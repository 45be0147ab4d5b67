#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// One request to the desktop portal (org.freedesktop.portal.Desktop): a method call that answers
// with the path of a request object, then the Response signal of that object, which carries the
// outcome. The path follows from the handle token the call passes, so the Response is listened
// for before the call goes out and cannot be missed; a portal that answers with another path (one
// from before handle tokens) is followed there. Only the portal's own signals count. Destroying
// the request, or close(), ends it: neither callback runs afterwards. Main thread only.
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

    // The codes of Response.
    enum Response : uint { success = 0, cancelled = 1, ended = 2 };

    // Runs on the main thread, once: the Response's code and its results (nested containers as
    // QDBusArgument).
    using Finished = std::function<void(uint response, const QVariantMap &results)>;
    // Runs on the main thread, once, in place of finished: the call itself failed (no portal, a
    // portal without the interface, no bus: the bus not connected fails on the next turn of the
    // event loop).
    using Failed = std::function<void(const QDBusError &error)>;

    explicit PortalRequest(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalRequest() override;

    // Calls interface.method on the portal with the arguments followed by options, to which
    // "handle_token" is added. Once per request.
    void start(const QString &interface, const QString &method, const QVariantList &arguments,
               QVariantMap options, Finished finished, Failed failed);
    // Asks the portal to end a request still open (Request.Close); no callback runs afterwards.
    void close();

    // A token unique in this process, usable as the last element of an object path.
    static QString newToken();
    // The path the portal gives the object of a request or session made with this token by this
    // connection.
    static QString pathFor(const QDBusConnection &bus, const QString &kind, const QString &token);

private slots:
    void onResponse(const QDBusMessage &message);

private:
    // Ends the request with the error: failed runs, finished never does.
    void fail(const QDBusError &error);
    void listenAt(const QString &path);
    void stopListening();

    QDBusConnection m_bus;
    QString m_path;
    Finished m_finished;
    Failed m_failed;
    bool m_open = false;
};
