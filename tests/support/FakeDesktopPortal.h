#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The desktop portal as a desktop serves it (org.freedesktop.portal.Desktop), on the bus it is
// given, with the interfaces the test asks for: Screenshot and GlobalShortcuts. A call to another
// interface is refused as the real portal refuses it. Requests get their object path from the
// caller's name and handle token, and end with a Response signal from that path, sent when the
// test (or the answer it set up) says; Request.Close and Session.Close are recorded.
// Main thread only.
class FakeDesktopPortal : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static inline const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
    static inline const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // One method call the portal received: its interface, member, object path and arguments
    // (containers as QDBusArgument).
    struct Call
    {
        QString interface;
        QString member;
        QString path;
        QVariantList arguments;
        // The request object the call opened, if it opened one.
        QString requestPath;
    };

    // interfaces: the ones served; the portal takes its name on bus (a connection of its own).
    FakeDesktopPortal(const QString &busAddress, QSet<QString> interfaces);
    ~FakeDesktopPortal() override;
    bool isServing() const { return m_serving; }

    // How a request is answered: at once with a response code and results, or (nothing) held for
    // respond(). Set per member ("Screenshot", "CreateSession", "BindShortcuts"); unset: held.
    using Answer = std::function<std::pair<uint, QVariantMap>(const Call &call)>;
    void answerWith(const QString &member, Answer answer) { m_answers.insert(member, std::move(answer)); }
    // Sends the Response of an open request.
    void respond(const QString &requestPath, uint response, const QVariantMap &results = {});

    // The GlobalShortcuts signals, for a session handle and shortcut id, at a time in milliseconds
    // (the base is the portal's own).
    void activate(const QString &sessionPath, const QString &shortcutId, quint64 timestamp = 0);
    void deactivate(const QString &sessionPath, const QString &shortcutId, quint64 timestamp = 0);

    // The session handle a portal makes for a CreateSession call: the caller and its session token.
    static QString sessionPathFor(const Call &createSession);

    const QList<Call> &calls() const { return m_calls; }
    QList<Call> callsOf(const QString &member) const;

    // A hook the test runs as each call arrives, before it is answered.
    std::function<void(const Call &call)> onCall;

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void sendShortcutSignal(const QString &name, const QString &sessionPath, const QString &shortcutId,
                            quint64 timestamp);

    QDBusConnection m_bus;
    QSet<QString> m_interfaces;
    QHash<QString, Answer> m_answers;
    QList<Call> m_calls;
    bool m_serving = false;
};
