#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One accepted TCP connection of the companion listener. Every operation and every completion runs
// on the main thread. The peer may end its sending side (end of stream) and the connection can
// still send afterwards.
class CompanionConnection
{
public:
    // data: the bytes read (may be empty); isComplete: the peer has ended its side of the stream;
    // error: set when the read failed. Both completions run on the main thread.
    using ReceiveCompletion =
        std::function<void(QByteArray data, bool isComplete, std::optional<QString> error)>;
    using SendCompletion = std::function<void(std::optional<QString> error)>;

    virtual ~CompanionConnection() = default;

    // Asks for at least minimumLength and at most maximumLength bytes; the completion runs once,
    // later, on the main thread (never from inside this call).
    virtual void receive(qsizetype minimumLength, qsizetype maximumLength, ReceiveCompletion completion) = 0;

    // Sends content as one complete message: after it the connection's sending side is closed.
    // The completion runs once all of it has been handed to the network, or on failure.
    virtual void send(QByteArray content, SendCompletion completion) = 0;

    // Closes the connection; pending completions are dropped and never run.
    virtual void cancel() = 0;

    // The peer's address as text (IPv4-mapped addresses in their IPv4 form).
    virtual QString remoteAddress() const = 0;
};

// A TCP listener on the main thread that hands over each accepted connection.
class CompanionListener
{
public:
    enum class State { Ready, Failed, Cancelled };
    // Both run on the main thread, never from inside a call of the listener's own operations.
    using StateUpdateHandler = std::function<void(State state, QString error)>;
    using NewConnectionHandler = std::function<void(std::shared_ptr<CompanionConnection> connection)>;

    virtual ~CompanionListener() = default;

    virtual void setStateUpdateHandler(StateUpdateHandler handler) = 0;
    virtual void setNewConnectionHandler(NewConnectionHandler handler) = 0;

    // Starts listening; the outcome arrives later through the state handler (Ready or Failed).
    virtual void start() = 0;

    // The bound port, once ready.
    virtual std::optional<quint16> port() const = 0;
};

// Makes a listener for a port (0: any free port), on the main thread. Throws Error when no
// listener can be made.
using CompanionListenerFactory = std::function<std::unique_ptr<CompanionListener>(quint16 port)>;
