/*
 * Opens a non-blocking listening TCP socket on the given address and port. Ready or Failed is
 * reported to the state handler from the event loop. Every pending peer is accepted whenever the
 * socket becomes readable. Each accepted descriptor becomes a PosixCompanionConnection labelled
 * with the peer's address, which is passed to the connection handler or cancelled when there is
 * none. A second start while the socket is open does nothing.
 */
#include "Platform/Posix/PosixCompanionListener.h"

#include "Extensions/Error.h"
#include "Platform/Posix/PosixCompanionConnection.h"

#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString addressText(const sockaddr_storage &storage)
{
    QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
    bool isMapped = false;
    const quint32 ipv4 = address.toIPv4Address(&isMapped);
    if (isMapped)
        return QHostAddress(ipv4).toString();
    return address.toString();
}
} // namespace

PosixCompanionListener::PosixCompanionListener(QHostAddress address, quint16 port, QObject *parent)
    : QObject(parent), m_address(std::move(address)), m_port(port)
{
}

PosixCompanionListener::~PosixCompanionListener()
{
    // The notifier goes before the descriptor closes, so it never watches a closed descriptor.
    m_acceptNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

CompanionListenerFactory PosixCompanionListener::factory(QHostAddress address)
{
    // The address is captured by value. Each call makes a new listener that has not started.
    return [address](quint16 port) { return std::make_unique<PosixCompanionListener>(address, port); };
}

void PosixCompanionListener::start()
{
    if (m_fd >= 0)
        return;
    try {
        // Errors are turned into a Failed report and not rethrown, so start never throws Error to
        // its caller.
        openSocket();
    } catch (const Error &error) {
        reportState(State::Failed, error.localizedDescription());
        return;
    }
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &PosixCompanionListener::acceptPending);
    reportState(State::Ready, {});
}

// Any address means both families: an IPv6 socket that also takes IPv4 peers, or IPv4 alone
// where IPv6 is not available.
void PosixCompanionListener::openSocket()
{
    const bool any = m_address == QHostAddress::Any || m_address == QHostAddress::AnyIPv6;
    const bool ipv6 = any || m_address.protocol() == QAbstractSocket::IPv6Protocol;
    int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Where IPv6 is unsupported, the any address falls back to IPv4 and the function runs once
    // more. AnyIPv4 is neither Any nor AnyIPv6, so the retry takes the IPv4 branch and cannot
    // recurse again.
    if (fd < 0 && any && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) {
        m_address = QHostAddress::AnyIPv4;
        openSocket();
        return;
    }
    if (fd < 0)
        throw Error(QStringLiteral("PosixCompanionListener"), errno, errnoText(errno));
    // SO_REUSEADDR lets the port be bound again while earlier connections still linger in
    // TIME_WAIT.
    const int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        // Clearing IPV6_V6ONLY lets the any-address socket take IPv4 peers as mapped addresses.
        if (any)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(m_port);
        // A value-initialised IPv6 address is the wildcard address, in6addr_any.
        const Q_IPV6ADDR bytes = any ? Q_IPV6ADDR{} : m_address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        length = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(m_port);
        in4->sin_addr.s_addr = htonl(m_address == QHostAddress::AnyIPv4 ? INADDR_ANY : m_address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    // errno is saved before close, which could overwrite it.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        throw Error(QStringLiteral("PosixCompanionListener"), error, errnoText(error));
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    // Reads back the port actually bound, which differs from m_port when m_port is 0 and the
    // system chose one.
    m_boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    m_fd = fd;
}

// States are reported from the event loop, after start() has returned.
void PosixCompanionListener::reportState(State state, const QString &error)
{
    QPointer<PosixCompanionListener> self(this);
    // The QPointer keeps a listener destroyed before the timer fires from being touched.
    QTimer::singleShot(0, this, [self, state, error] {
        if (self && self->m_stateHandler)
            self->m_stateHandler(state, error);
    });
}

void PosixCompanionListener::acceptPending()
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // Accepted sockets are made non-blocking, which the connection's read and write paths rely
        // on to get EAGAIN instead of blocking.
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Any error ends the loop, including EAGAIN once the backlog is empty. Only a lack of
            // descriptors or memory pauses the notifier.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: pause accepting for a moment instead of spinning.
                m_acceptNotifier->setEnabled(false);
                // Re-armed after 100 ms, when descriptors may have been freed. The timer uses this
                // listener as its context, so it does not fire after the listener is destroyed.
                QTimer::singleShot(100, this, [this] { m_acceptNotifier->setEnabled(true); });
            }
            return;
        }
        auto connection = std::make_shared<PosixCompanionConnection>(fd, addressText(peer));
        // Without a handler the connection is closed at once, so the peer is not left waiting.
        if (m_connectionHandler)
            m_connectionHandler(std::move(connection));
        else
            connection->cancel();
    }
}
