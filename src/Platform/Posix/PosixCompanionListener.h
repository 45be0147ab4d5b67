#pragma once

#include "Platform/CompanionListener.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <memory>

// The companion listener on POSIX sockets, driven by QSocketNotifier on the main thread.
// QHostAddress::Any listens on every IPv6 and IPv4 address.
class PosixCompanionListener : public QObject, public CompanionListener
{
    Q_OBJECT

public:
    PosixCompanionListener(QHostAddress address, quint16 port, QObject *parent = nullptr);
    ~PosixCompanionListener() override;

    // A factory for the server: listeners on address, port as the server asks.
    static CompanionListenerFactory factory(QHostAddress address);

    void setStateUpdateHandler(StateUpdateHandler handler) override { m_stateHandler = std::move(handler); }
    void setNewConnectionHandler(NewConnectionHandler handler) override
    {
        m_connectionHandler = std::move(handler);
    }
    void start() override;
    std::optional<quint16> port() const override { return m_boundPort; }

private:
    void openSocket();
    void reportState(State state, const QString &error);
    void acceptPending();

    QHostAddress m_address;
    quint16 m_port;
    int m_fd = -1;
    std::optional<quint16> m_boundPort;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    StateUpdateHandler m_stateHandler;
    NewConnectionHandler m_connectionHandler;
};
