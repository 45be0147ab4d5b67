#pragma once

#include "Platform/CompanionListener.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A connection whose peer is the fuzz harness: the server's read and send wait here until the
// harness answers them, one at a time, as the network would. Main thread only.
class ScriptedCompanionConnection : public CompanionConnection
{
public:
    explicit ScriptedCompanionConnection(QString remoteAddress) : m_remoteAddress(std::move(remoteAddress)) {}

    void receive(qsizetype minimumLength, qsizetype maximumLength, ReceiveCompletion completion) override;
    void send(QByteArray content, SendCompletion completion) override;
    void cancel() override;
    QString remoteAddress() const override;

    bool hasPendingReceive() const { return m_pendingReceive.has_value(); }
    bool hasPendingSend() const { return m_pendingSend.has_value(); }
    // At most the bytes the pending read asked for.
    qsizetype pendingReceiveLength() const { return m_pendingReceiveLength; }

    // Answers the pending read; isComplete: the peer has ended its side of the stream.
    void deliver(const QByteArray &data, bool isComplete);
    // Answers the pending send as handed to the network.
    void completeSend();

    bool isCancelled() const { return m_isCancelled; }
    const QList<QByteArray> &sent() const { return m_sent; }

private:
    QString m_remoteAddress;
    std::optional<ReceiveCompletion> m_pendingReceive;
    qsizetype m_pendingReceiveLength = 0;
    std::optional<SendCompletion> m_pendingSend;
    QList<QByteArray> m_sent;
    bool m_hasEnded = false;
    bool m_isCancelled = false;
};
