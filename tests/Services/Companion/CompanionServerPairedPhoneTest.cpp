// The paired phone through the wrong-code lock-outs, over real sockets: the server listens on every
// address of a private network whose loopback interface carries the IPv6 addresses of a home
// network (a phone, its neighbours in the same /64, link-local addresses, other networks), and
// each client sends from the address it stands for. The lock-outs run on a manual clock.
#include "Extensions/UserDefaults.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Services/Companion/CompanionServer.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/PrivateNetwork.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {
const QString kCode = QStringLiteral("24681357");
const QString kWrongCode = QStringLiteral("00000000");
const QByteArray kRefusal = "HTTP/1.1 403 Forbidden";
const QByteArray kRefusalBody = R"({"error":"Invalid pair code"})";

// Twenty addresses, each of a network of its own.
QString ofNetwork(int network)
{
    return QStringLiteral("2001:db8:%1::9").arg(100 + network);
}

class CompanionServerPairedPhoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = PrivateNetwork::enter(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        static const QString added = [] {
            QStringList addresses{"2001:db8:1:2::1/64", "2001:db8:1:2::2/64", "2001:db8:1:2::66/64",
                                  "fe80::1/64", "fe80::2/64", "fe80::3/64"};
            for (int network = 0; network < 20; ++network)
                addresses << ofNetwork(network) + QStringLiteral("/64");
            return PrivateNetwork::addAddresses(addresses);
        }();
        if (!added.isEmpty())
            GTEST_SKIP() << added.toStdString();
        userDefaults()->setValue(QStringLiteral("companionPairCode"), kCode);
        environment.makeListener = PosixCompanionListener::factory(QHostAddress::AnyIPv6);
        environment.port = 0;
        environment.clock = &clock;
        server = std::make_unique<CompanionServer>(environment);
        server->start();
        ASSERT_TRUE(processEventsUntil([&] { return server->isRunning(); }));
    }

    // GET /ping with this code from this address; everything the server sent before it closed.
    QByteArray ping(const QString &from, const QString &code)
    {
        QTcpSocket socket;
        const QHostAddress source(from);
        EXPECT_TRUE(socket.bind(source)) << from.toStdString() << ": " << socket.errorString().toStdString();
        // A link-local address is reached on the interface that carries it.
        QHostAddress destination(source.isLinkLocal() ? QStringLiteral("fe80::1") : QStringLiteral("::1"));
        destination.setScopeId(source.scopeId());
        socket.connectToHost(destination, server->port());
        EXPECT_TRUE(socket.waitForConnected(5000)) << from.toStdString() << ": " << socket.errorString().toStdString();
        socket.write("GET /ping HTTP/1.1\r\nX-Pair-Code: " + code.toUtf8() + "\r\n\r\n");
        QByteArray response;
        processEventsUntil([&] {
            response += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
        return response + socket.readAll();
    }

    void expectRefused(const QString &from, const char *why)
    {
        const QByteArray response = ping(from, kCode);
        EXPECT_TRUE(response.startsWith(kRefusal) && response.endsWith(kRefusalBody))
            << why << ", from " << from.toStdString() << ": " << response.toStdString();
    }

    void expectServed(const QString &from, const char *why)
    {
        const QByteArray response = ping(from, kCode);
        EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK")) << why << ", from " << from.toStdString() << ": "
                                                            << response.toStdString();
    }

    ManualClock clock;
    CompanionServer::Environment environment;
    std::unique_ptr<CompanionServer> server;
};
} // namespace

// Ten wrong codes from one address lock out its /64 for a minute, but not the phone in that /64
// that has sent the right code. A refusal keeps the answer of a wrong code, and the console says
// that it is the lock-out.
TEST_F(CompanionServerPairedPhoneTest, WrongCodesFromThePhonesSlash64LeaveThePhoneServed)
{
    struct Network
    {
        const char *name;
        QString phone, guesser, neighbour;
        QString slash64;
    };
    const QList<Network> networks{
        {"global", "2001:db8:1:2::1", "2001:db8:1:2::66", "2001:db8:1:2::2", "2001:db8:1:2::/64"},
        {"link-local", "fe80::1%lo", "fe80::2%lo", "fe80::3%lo", "fe80::/64"},
    };
    for (const Network &network : networks) {
        SCOPED_TRACE(network.name);
        testing::internal::CaptureStderr();
        expectServed(network.phone, "the phone sends the right code");
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(ping(network.guesser, kWrongCode).startsWith(kRefusal));
        expectServed(network.phone, "the phone is served on");
        expectRefused(network.neighbour, "a neighbour that never sent the right code is locked out");
        expectRefused(network.guesser, "the guesser is locked out");
        const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(log.count(QStringLiteral("[CompanionServer] Too many wrong pair codes from %1, refusing it for 60 "
                                           "seconds\n")
                                .arg(network.slash64)),
                  1)
            << log.toStdString();
        const QString neighbour = QHostAddress(network.neighbour).toString().section(u'%', 0, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("[CompanionServer] Unauthorized request from %1 — locked out after too "
                                                "many wrong pair codes from %2\n")
                                     .arg(neighbour, network.slash64)))
            << log.toStdString();
    }
    clock.advance(60s);
    expectServed("2001:db8:1:2::2", "the lock-out ends after a minute");
}

// 100 wrong codes from twenty networks refuse every address that has not sent the right code for
// ten minutes; the phone that has is served throughout.
TEST_F(CompanionServerPairedPhoneTest, WrongCodesFromManyAddressesLeaveThePhoneServed)
{
    const QString phone = QStringLiteral("2001:db8:1:2::1");
    const QString newcomer = QStringLiteral("2001:db8:1:2::2");
    expectServed(phone, "the phone sends the right code");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(ping(ofNetwork(i % 20), kWrongCode).startsWith(kRefusal));
    expectServed(phone, "the phone is served on");
    expectRefused(newcomer, "an address that never sent the right code is refused");
    clock.advance(599s);
    expectServed(phone, "the phone is served throughout");
    expectRefused(newcomer, "for ten minutes");
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log.count("[CompanionServer] Too many wrong pair codes from all addresses, refusing every address that "
                        "has not sent the right code for 600 seconds\n"),
              1)
        << log.toStdString();
    EXPECT_EQ(log.count("[CompanionServer] Unauthorized request from 2001:db8:1:2::2 — locked out after too many wrong "
                        "pair codes from all addresses\n"),
              2)
        << log.toStdString();
    clock.advance(1s);
    expectServed(newcomer, "and then served");
}
