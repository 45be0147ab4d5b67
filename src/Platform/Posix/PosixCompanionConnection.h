#pragma once

#include "Platform/CompanionListener.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// One accepted socket. Reads happen only while a receive is pending, so a peer that sends faster
// than the server reads is held back by TCP; a send ends with shutdown(SHUT_WR).
class PosixCompanionConnection : public QObject,
                                 public CompanionConnection,
                                 public std::enable_shared_from_this<PosixCompanionConnection>
{
    Q_OBJECT

public:
    PosixCompanionConnection(int fd, QString remoteAddress);
    ~PosixCompanionConnection() override;

    void receive(qsizetype minimumLength, qsizetype maximumLength, ReceiveCompletion completion) override;
    void send(QByteArray content, SendCompletion completion) override;
    void cancel() override;
    QString remoteAddress() const override { return m_remoteAddress; }

private:
    void onReadable();
    void onWritable();
    void writePending();
    void completeLater(std::function<void()> fn);
    void closeSocket();

    int m_fd;
    QString m_remoteAddress;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    ReceiveCompletion m_receiveCompletion;
    qsizetype m_maximumLength = 0;
    bool m_peerEnded = false;
    QByteArray m_outgoing;
    qsizetype m_written = 0;
    SendCompletion m_sendCompletion;
};
