// The server with its real listener on 127.0.0.1 and Qt sockets as clients: the limits that keep
// connections and wrong codes in bounds, the pair code, and the listener's failures.
#include "Extensions/UserDefaults.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Services/CompanionServer.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {
const QString kCode = QStringLiteral("24681357");

class AcceptingValidator : public ImageValidator
{
public:
    bool isValidImage(const QByteArray &bytes, qint64) const override { return bytes.startsWith("IMG"); }
};

class CompanionServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        userDefaults()->setValue(QStringLiteral("companionPairCode"), kCode);
        environment.makeListener = PosixCompanionListener::factory(QHostAddress::LocalHost);
        environment.imageValidator = std::make_shared<AcceptingValidator>();
        environment.port = 0;
    }

    void startServer()
    {
        server = std::make_unique<CompanionServer>(environment);
        server->start();
        ASSERT_TRUE(processEventsUntil([&] { return server->isRunning(); }));
    }

    std::unique_ptr<QTcpSocket> connectClient(const QString &from = QStringLiteral("127.0.0.1"))
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(from));
        socket->connectToHost(QHostAddress::LocalHost, server->port());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    // Sends a whole request and returns everything the server sent before it closed.
    QByteArray exchange(const QByteArray &request, const QString &from = QStringLiteral("127.0.0.1"))
    {
        auto socket = connectClient(from);
        socket->write(request);
        QByteArray response;
        processEventsUntil([&] {
            response += socket->readAll();
            return socket->state() == QAbstractSocket::UnconnectedState;
        });
        return response + socket->readAll();
    }

    static QByteArray ping(const QString &code)
    {
        return "GET /ping HTTP/1.1\r\nX-Pair-Code: " + code.toUtf8() + "\r\n\r\n";
    }

    static bool isClosed(QTcpSocket &socket)
    {
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    CompanionServer::Environment environment;
    std::unique_ptr<CompanionServer> server;
};
} // namespace

TEST_F(CompanionServerTest, ClosesConnectionThatSendsNothingForTheIdleTime)
{
    environment.connectionLimits.idleTimeout = 150ms;
    startServer();
    auto silent = connectClient();
    auto talking = connectClient();
    talking->write("GET /pi");
    EXPECT_TRUE(processEventsUntil([&] { return isClosed(*silent) && isClosed(*talking); }));
    EXPECT_TRUE(silent->readAll().isEmpty());
    // The time-out is per connection: a fresh one is served as usual.
    EXPECT_TRUE(exchange(ping(kCode)).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(CompanionServerTest, OneConnectionTooManyClosesTheOneIdleLongest)
{
    environment.connectionLimits.maxConnections = 3;
    startServer();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(connectClient());
        clients.back()->write("GET /ping HTTP/1.1\r\n");
        processEventsFor(30);
    }
    clients[0]->write("X-Pair-Code: " + kCode.toUtf8() + "\r\n"); // now clients[1] is idle longest
    processEventsFor(30);

    auto phone = connectClient();
    EXPECT_TRUE(processEventsUntil([&] { return isClosed(*clients[1]); }));
    EXPECT_FALSE(isClosed(*clients[0]));
    EXPECT_FALSE(isClosed(*clients[2]));

    phone->write(ping(kCode));
    clients[0]->write("\r\n");
    EXPECT_TRUE(processEventsUntil([&] { return isClosed(*phone) && isClosed(*clients[0]); }));
    EXPECT_TRUE(phone->readAll().startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(clients[0]->readAll().startsWith("HTTP/1.1 200 OK"));
}

TEST_F(CompanionServerTest, BufferedBytesOfAllConnectionsStayWithinTheirLimit)
{
    environment.connectionLimits.totalBufferLimit = 1000000;
    startServer();
    const QByteArray header = "POST /photo/data HTTP/1.1\r\nX-Pair-Code: " + kCode.toUtf8() +
                              "\r\nX-Filename: a.jpg\r\nContent-Length: 2000000\r\n\r\n";
    auto hoarder = connectClient();
    hoarder->write(header + QByteArray(600000, 'x'));
    processEventsUntil([&] { return hoarder->bytesToWrite() == 0; });
    processEventsFor(50); // the server reads what is left in its socket
    auto uploader = connectClient();
    uploader->write("POST /photo/data HTTP/1.1\r\nX-Pair-Code: " + kCode.toUtf8() +
                    "\r\nX-Filename: b.jpg\r\nContent-Length: 700000\r\n\r\nIMG" + QByteArray(699997, 'y'));

    QString received;
    server->onPhotoReceived = [&](const QString &name, const QByteArray &) { received = name; };
    EXPECT_TRUE(processEventsUntil([&] { return isClosed(*hoarder) && isClosed(*uploader); }));
    EXPECT_TRUE(hoarder->readAll().isEmpty());
    EXPECT_TRUE(uploader->readAll().startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(received, QStringLiteral("b.jpg"));
}

TEST_F(CompanionServerTest, WrongCodesLockOutTheirPeerOnly)
{
    environment.wrongCodePolicy.maxFailures = 3;
    startServer();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(exchange(ping(QStringLiteral("00000000"))).startsWith("HTTP/1.1 403 Forbidden"));
    // The right code no longer opens the door for this peer, but another peer is served at once.
    EXPECT_TRUE(exchange(ping(kCode)).startsWith("HTTP/1.1 403 Forbidden"));
    EXPECT_TRUE(exchange(ping(kCode), QStringLiteral("127.0.0.2")).startsWith("HTTP/1.1 200 OK"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CompanionServer] Too many wrong pair codes from 127.0.0.1, refusing it for 60 seconds"),
              std::string::npos)
        << log;
}

TEST_F(CompanionServerTest, WrongCodesSpreadOverTimeAndMissingCodesDoNotLockOut)
{
    environment.wrongCodePolicy = {3, 100ms, 60000ms};
    startServer();
    for (int i = 0; i < 4; ++i) {
        exchange(ping(QStringLiteral("00000000")));
        exchange("GET /ping HTTP/1.1\r\n\r\n");
        processEventsFor(120);
    }
    EXPECT_TRUE(exchange(ping(kCode)).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(CompanionServerTest, PhotoIsHandedOverBeforeTheAnswerAndUnchanged)
{
    startServer();
    const QByteArray photo = "IMG" + QByteArray(300000, '\x7f');
    QByteArray handed;
    QString name;
    bool onMainThread = false;
    server->onPhotoReceived = [&](const QString &filename, const QByteArray &bytes) {
        name = filename;
        handed = bytes;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    const QByteArray response = exchange("POST /photo/data HTTP/1.1\r\nX-Pair-Code: " + kCode.toUtf8() +
                                         "\r\nX-Filename: dir/p.heic\r\nContent-Length: " +
                                         QByteArray::number(photo.size()) + "\r\n\r\n" + photo);
    EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(name, QStringLiteral("p.heic"));
    EXPECT_EQ(handed, photo);
    EXPECT_TRUE(onMainThread); // the image is checked on another thread, the callback runs on this one
}

TEST_F(CompanionServerTest, PortInUseIsLoggedAndTheServerStaysStopped)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
    environment.port = occupant.serverPort();
    testing::internal::CaptureStderr();
    CompanionServer failing(environment);
    failing.start();
    processEventsFor(100);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(failing.isRunning());
    EXPECT_NE(log.find("[CompanionServer] Listener failed: Address already in use"), std::string::npos) << log;
}

TEST_F(CompanionServerTest, SecondStartWhileRunningDoesNothing)
{
    startServer();
    const quint16 port = server->port();
    testing::internal::CaptureStderr();
    server->start();
    processEventsFor(50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(server->port(), port);
    EXPECT_TRUE(exchange(ping(kCode)).startsWith("HTTP/1.1 200 OK"));
}

TEST(CompanionPairCode, MalformedStoredCodeIsReplacedAndAValidOneKept)
{
    auto defaults = userDefaults();
    for (const char *stored : {"1234567", "123456789", "1234567a", ""}) {
        defaults->setValue(QStringLiteral("companionPairCode"), QString::fromLatin1(stored));
        defaults->sync();
        const QString code = CompanionServer::loadOrCreatePairCode();
        EXPECT_EQ(code.size(), 8) << stored;
        EXPECT_TRUE(std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); })) << stored;
        defaults->sync();
        EXPECT_EQ(defaults->value(QStringLiteral("companionPairCode")).toString(), code);
        EXPECT_EQ(CompanionServer::loadOrCreatePairCode(), code);
    }
}

TEST(CompanionPairCode, SettingsFileIsReadableByItsOwnerOnly)
{
    auto defaults = userDefaults();
    defaults->remove(QStringLiteral("companionPairCode"));
    defaults->sync();
    QFile::setPermissions(defaults->fileName(), QFile::permissions(defaults->fileName()) | QFileDevice::ReadOther |
                                                    QFileDevice::ReadGroup);
    CompanionServer::loadOrCreatePairCode();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                           QFileDevice::WriteUser;
    EXPECT_EQ(QFile::permissions(defaults->fileName()), ownerOnly);
    // Later writes of other settings keep the file's mode.
    defaults->setValue(QStringLiteral("appTheme"), QStringLiteral("dark"));
    defaults->sync();
    EXPECT_EQ(QFile::permissions(defaults->fileName()), ownerOnly);
}

TEST(CompanionServerParsing, HeaderEndIsFoundFromWhereTheLastSearchStopped)
{
    const QByteArray buffer = "GET / HTTP/1.1\r\nA: b\r\n\r\nbody";
    EXPECT_EQ(CompanionServer::findHeaderEnd(buffer), 24);
    EXPECT_EQ(CompanionServer::findHeaderEnd(buffer, 20), 24); // a search resumed just before the end
    EXPECT_EQ(CompanionServer::findHeaderEnd(buffer, 21), -1);
    EXPECT_EQ(CompanionServer::findHeaderEnd("\r\n\r"), -1);
    EXPECT_EQ(CompanionServer::findHeaderEnd("\r\n\r\n"), 4);
}

TEST(CompanionServerParsing, HeaderLinesSplitAtTheirFirstColon)
{
    const QString header = QStringLiteral("GET / HTTP/1.1\r\n:X-Skip: 1\r\nX-Empty:\r\nX-Empty: later\r\n"
                                          "X-Time:  12:30 \r\nx-filename:\u00a0a:b.jpg\t\r\n\r\n");
    EXPECT_EQ(CompanionServer::extractHeader(QStringLiteral("X-Empty"), header), QStringLiteral("later"));
    EXPECT_EQ(CompanionServer::extractHeader(QStringLiteral("X-Time"), header), QStringLiteral("12:30"));
    EXPECT_EQ(CompanionServer::extractHeader(QStringLiteral("X-Filename"), header), QStringLiteral("a:b.jpg"));
    EXPECT_EQ(CompanionServer::extractHeader(QStringLiteral("X-Missing"), header), std::nullopt);
    // Empty parts are left out, so a leading colon is dropped rather than making the name empty.
    EXPECT_EQ(CompanionServer::extractHeader(QStringLiteral("X-Skip"), header), QStringLiteral("1"));
    // Names are lower-cased as Unicode text, not only in their ASCII letters (the Kelvin sign's
    // lower case is "k").
    EXPECT_EQ(CompanionServer::extractHeader(QStringLiteral("X-Kind"),
                                             QStringLiteral("GET / HTTP/1.1\r\nX-\u212Aind: 2\r\n\r\n")),
              QStringLiteral("2"));
}
