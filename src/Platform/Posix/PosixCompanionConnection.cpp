/*
 * Wraps one non-blocking accepted socket in two Qt socket notifiers, each enabled only while a
 * receive or a send is waiting, so that the event loop drives all I/O. receive stores its
 * completion and arms the read notifier. onReadable then does one recv and passes the bytes, the
 * end of stream or the error to that completion. send stores the whole message, and writePending
 * writes it from the event loop, then shuts down the write side. closeSocket drops both
 * completions, retires the notifiers, drains unread input and closes the descriptor; every entry
 * point does nothing once m_fd is -1.
 */
#include "Platform/Posix/PosixCompanionConnection.h"

#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// All connections live on the main thread and read one at a time: they share one read buffer
// instead of holding one each.
std::vector<char> &sharedReadBuffer(qsizetype size)
{
    // Grows to the largest size ever asked for and never shrinks. The returned reference holds
    // only until the next call resizes the buffer.
    static std::vector<char> buffer;
    if (buffer.size() < size_t(size))
        buffer.resize(size_t(size));
    return buffer;
}

// Bytes the peer sent beyond its request are read and dropped before the socket closes, so that
// the close does not reset the connection under a response the peer has yet to read.
constexpr qsizetype kMaximumDrainBytes = 4 * 1048576;
} // namespace

PosixCompanionConnection::PosixCompanionConnection(int fd, QString remoteAddress)
    : m_fd(fd), m_remoteAddress(std::move(remoteAddress))
{
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PosixCompanionConnection::onReadable);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PosixCompanionConnection::onWritable);
}

PosixCompanionConnection::~PosixCompanionConnection()
{
    closeSocket();
}

void PosixCompanionConnection::receive(qsizetype minimumLength, qsizetype maximumLength,
                                       ReceiveCompletion completion)
{
    if (m_fd < 0)
        return;
    m_receiveCompletion = std::move(completion);
    // A maximum of zero or less becomes 1, so recv always has room for at least one byte.
    m_maximumLength = std::max<qsizetype>(1, maximumLength);
    if (m_peerEnded) {
        // After the peer's end no recv is done. The end is reported again on the next event-loop
        // turn, so the completion never runs inside receive.
        completeLater([this] { onReadable(); });
        return;
    }
    m_readNotifier->setEnabled(true);
}

void PosixCompanionConnection::onReadable()
{
    if (m_fd < 0 || !m_receiveCompletion)
        return;
    m_readNotifier->setEnabled(false);
    auto self = shared_from_this(); // the completion may release the last other reference
    ReceiveCompletion completion = std::move(m_receiveCompletion);
    // A moved-from std::function has an unspecified state. Clearing it ensures the early return
    // above applies unless the completion calls receive again.
    m_receiveCompletion = nullptr;
    if (m_peerEnded) {
        completion({}, true, std::nullopt);
        return;
    }
    // At most m_maximumLength bytes are read. For example, with a maximum of 8192 and 3000 bytes
    // queued, the completion gets exactly 3000.
    std::vector<char> &buffer = sharedReadBuffer(m_maximumLength);
    const ssize_t count = ::recv(m_fd, buffer.data(), size_t(m_maximumLength), 0);
    if (count > 0) {
        completion(QByteArray(buffer.data(), count), false, std::nullopt);
    } else if (count == 0) {
        m_peerEnded = true;
        completion({}, true, std::nullopt);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        m_receiveCompletion = std::move(completion);
        m_readNotifier->setEnabled(true);
    } else {
        completion({}, false, errnoText(errno));
    }
}

void PosixCompanionConnection::send(QByteArray content, SendCompletion completion)
{
    if (m_fd < 0)
        return;
    m_outgoing = std::move(content);
    m_written = 0;
    m_sendCompletion = std::move(completion);
    // Writing begins from the event loop, so the send completion never runs inside send itself.
    completeLater([this] { writePending(); });
}

void PosixCompanionConnection::onWritable()
{
    if (m_fd < 0)
        return;
    m_writeNotifier->setEnabled(false);
    writePending();
}

void PosixCompanionConnection::writePending()
{
    if (m_fd < 0 || !m_sendCompletion)
        return;
    auto self = shared_from_this();
    while (m_written < m_outgoing.size()) {
        const ssize_t count = ::send(m_fd, m_outgoing.constData() + m_written,
                                     size_t(m_outgoing.size() - m_written), MSG_NOSIGNAL);
        if (count >= 0) {
            // A short write only advances m_written, and the loop retries the rest at once.
            m_written += count;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The socket's send buffer is full. onWritable resumes from m_written once it drains.
            m_writeNotifier->setEnabled(true);
            return;
        }
        SendCompletion completion = std::move(m_sendCompletion);
        m_sendCompletion = nullptr;
        completion(errnoText(errno));
        return;
    }
    // The message is complete: the peer reads the end of the stream after it.
    ::shutdown(m_fd, SHUT_WR);
    m_outgoing = QByteArray();
    SendCompletion completion = std::move(m_sendCompletion);
    m_sendCompletion = nullptr;
    completion(std::nullopt);
}

void PosixCompanionConnection::cancel()
{
    closeSocket();
}

void PosixCompanionConnection::completeLater(std::function<void()> fn)
{
    QPointer<PosixCompanionConnection> guard(this);
    // The QPointer skips fn if the connection object has been destroyed; the lambdas passed in
    // capture this raw.
    QTimer::singleShot(0, this, [guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

void PosixCompanionConnection::closeSocket()
{
    m_receiveCompletion = nullptr;
    m_sendCompletion = nullptr;
    if (m_fd < 0)
        return;
    // A notifier may be the caller right now (a completion that closes): it goes once it returns.
    for (auto *notifier : {m_readNotifier.release(), m_writeNotifier.release()}) {
        notifier->setEnabled(false);
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    // Reads what the peer sent that nobody asked for, in 64 KiB chunks, until nothing is queued, a
    // read fails or 4 MiB have been read. For example, with 5 MiB queued, it stops after exactly
    // 64 chunks and leaves 1 MiB.
    int available = 0;
    qsizetype drained = 0;
    while (drained < kMaximumDrainBytes && ::ioctl(m_fd, FIONREAD, &available) == 0 && available > 0) {
        std::vector<char> &buffer = sharedReadBuffer(65536);
        const ssize_t count = ::recv(m_fd, buffer.data(), 65536, MSG_DONTWAIT);
        if (count <= 0)
            break;
        drained += count;
    }
    ::close(m_fd);
    // Marks the connection closed, so receive, send, both notifier handlers and the destructor's
    // second closeSocket all return at once.
    m_fd = -1;
}
