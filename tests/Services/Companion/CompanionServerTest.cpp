// The server with its real listener on 127.0.0.1 and Qt sockets as clients: the limits that keep
// connections and wrong codes in bounds, the pair code, and the listener's failures.
#include "Extensions/UserDefaults.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Services/Companion/CompanionServer.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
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
    server->onPhotoReceived = [&](const QString &name, const QByteArray &) {
        received = name;
        return CompanionServer::Delivery::handled;
    };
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
    ManualClock clock;
    environment.clock = &clock;
    environment.wrongCodePolicy = {3, 100ms, 60000ms};
    startServer();
    for (int i = 0; i < 4; ++i) {
        exchange(ping(QStringLiteral("00000000")));
        exchange("GET /ping HTTP/1.1\r\n\r\n");
        clock.advance(120ms); // past the window of the wrong code
    }
    EXPECT_TRUE(exchange(ping(kCode)).startsWith("HTTP/1.1 200 OK"));
}

// Past the limit across all peers, every request that needs the code is refused, the right code
// from a peer that never failed included, until the window has passed; the lock is logged once.
TEST_F(CompanionServerTest, TooManyWrongCodesFromManyPeersRefuseEveryoneUntilTheWindowHasPassed)
{
    ManualClock clock;
    environment.clock = &clock;
    environment.wrongCodePolicy.maxFailuresOverall = 3;
    environment.wrongCodePolicy.overallWindow = 600s;
    startServer();
    testing::internal::CaptureStderr();
    for (const char *peer : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
        EXPECT_TRUE(exchange(ping(QStringLiteral("00000000")), peer).startsWith("HTTP/1.1 403 Forbidden"));

    const QByteArray refused = exchange(ping(kCode), QStringLiteral("127.0.0.5"));
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 403 Forbidden")) << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(R"({"error":"Invalid pair code"})")) << refused.toStdString();
    EXPECT_TRUE(exchange(ping(QStringLiteral("00000000")), QStringLiteral("127.0.0.6")).startsWith("HTTP/1.1 403"));
    EXPECT_TRUE(exchange("GET /discover HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK")) << "needs no code";
    clock.advance(599s);
    EXPECT_TRUE(exchange(ping(kCode), QStringLiteral("127.0.0.5")).startsWith("HTTP/1.1 403 Forbidden"));
    clock.advance(1s);
    EXPECT_TRUE(exchange(ping(kCode), QStringLiteral("127.0.0.5")).startsWith("HTTP/1.1 200 OK"));

    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log.count("[CompanionServer] Too many wrong pair codes from all addresses, refusing every address "
                        "that has not sent the right code for 600 seconds\n"),
              1)
        << log.toStdString();
    EXPECT_EQ(log.count("[CompanionServer] Unauthorized request — invalid or missing X-Pair-Code\n"), 3);
    EXPECT_EQ(log.count("— locked out after too many wrong pair codes from all addresses\n"), 3);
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
        return CompanionServer::Delivery::handled;
    };
    const QByteArray response = exchange("POST /photo/data HTTP/1.1\r\nX-Pair-Code: " + kCode.toUtf8() +
                                         "\r\nX-Filename: dir/p.heic\r\nContent-Length: " +
                                         QByteArray::number(photo.size()) + "\r\n\r\n" + photo);
    EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(name, QStringLiteral("p.heic"));
    EXPECT_EQ(handed, photo);
    EXPECT_TRUE(onMainThread); // the image is checked on another thread, the callback runs on this one
}

// A note and a photo's name go on to the event log and the file system as UTF-8: half of a
// surrogate pair, which JSON can spell, arrives as U+FFFD, so that the log names the file saved.
TEST_F(CompanionServerTest, HalfOfASurrogatePairInANoteOrNameArrivesAsTheReplacementCharacter)
{
    startServer();
    QString note, announced;
    server->onNoteReceived = [&](const QString &text) {
        note = text;
        return CompanionServer::Delivery::handled;
    };
    server->onPhotoMetadata = [&](const QString &filename) {
        announced = filename;
        return CompanionServer::Delivery::handled;
    };
    const auto post = [&](const QByteArray &path, const QByteArray &body) {
        return exchange("POST " + path + " HTTP/1.1\r\nX-Pair-Code: " + kCode.toUtf8() + "\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    EXPECT_TRUE(post("/note", R"({"text":"a\ud800 \ud83d\ude00"})").startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(post("/photo/metadata", R"({"filename":"IMG\udc00.jpg"})").startsWith("HTTP/1.1 200 OK"));
    EXPECT_EQ(note, QStringLiteral("a\uFFFD 😀"));
    EXPECT_EQ(announced, QStringLiteral("IMG\uFFFD.jpg"));
}

// The phone hears of success only for what was stored: a note or a photo that its owner could not
// store is answered 500 with a body of its own; what was stored, or dropped because no session
// records, keeps the usual answer.
TEST_F(CompanionServerTest, ANoteOrPhotoThatCouldNotBeStoredGetsAnInternalServerError)
{
    startServer();
    CompanionServer::Delivery outcome = CompanionServer::Delivery::failed;
    server->onNoteReceived = [&](const QString &) { return outcome; };
    server->onPhotoMetadata = [&](const QString &) { return outcome; };
    server->onPhotoReceived = [&](const QString &, const QByteArray &) { return outcome; };
    const auto request = [](const QByteArray &head, const QByteArray &body) {
        return head + "\r\nX-Pair-Code: " + kCode.toUtf8() + "\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    const struct
    {
        const char *what;
        QByteArray request;
        QByteArray failedBody;
    } cases[] = {
        {"note", request("POST /note HTTP/1.1", R"({"text":"hello"})"), R"({"error":"Could not save note"})"},
        {"photo", request("POST /photo/data HTTP/1.1\r\nX-Filename: p.jpg", "IMG bytes"),
         R"({"error":"Could not save photo"})"},
        {"photo announcement", request("POST /photo/metadata HTTP/1.1", R"({"filename":"p.jpg"})"),
         R"({"error":"Could not save photo"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        outcome = CompanionServer::Delivery::failed;
        QByteArray response = exchange(c.request);
        EXPECT_TRUE(response.startsWith("HTTP/1.1 500 Internal Server Error\r\n")) << response.toStdString();
        EXPECT_TRUE(response.endsWith("\r\n\r\n" + c.failedBody)) << response.toStdString();
        outcome = CompanionServer::Delivery::handled;
        response = exchange(c.request);
        EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK\r\n")) << response.toStdString();
        EXPECT_TRUE(response.endsWith("\r\n\r\n{\"status\":\"ok\"}")) << response.toStdString();
    }
}

TEST_F(CompanionServerTest, PortInUseIsLoggedAndTheServerStaysStopped)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost));
    environment.port = occupant.serverPort();
    testing::internal::CaptureStderr();
    CompanionServer failing(environment);
    failing.start();
    ASSERT_TRUE(processPostedEvents()); // the listener reports its state from the event loop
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
    ASSERT_TRUE(processPostedEvents()); // a second listener would have reported its state by now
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

namespace {
using HeaderFields = CompanionServerHeaderReader::Fields;

// What the header gives when decoded and searched as a whole; nothing if it is not UTF-8.
std::optional<HeaderFields> readWhole(const QByteArray &header)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(header);
    if (decoder.hasError())
        return std::nullopt;
    return HeaderFields{text.left(text.indexOf(QLatin1String("\r\n"))),
                        CompanionServer::extractHeader(QStringLiteral("Content-Length"), text),
                        CompanionServer::extractHeader(QStringLiteral("X-Pair-Code"), text),
                        CompanionServer::extractHeader(QStringLiteral("X-Filename"), text)};
}

// The header as the server reads it: piece by piece as the bytes arrive (cut before each
// offset in cuts), the last read also bringing body bytes after the header end.
std::optional<HeaderFields> readInPieces(const QByteArray &header, const std::vector<qsizetype> &cuts)
{
    CompanionServerHeaderReader reader;
    QByteArray buffer;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        buffer += header.mid(from, cut - from);
        from = cut;
        reader.read(buffer, buffer.size(), false);
    }
    buffer += header.mid(from) + "body\xff\xfe";
    reader.read(buffer, header.size(), true);
    if (!reader.isValidUtf8())
        return std::nullopt;
    return reader.fields();
}

void expectSameAsWhole(const QByteArray &header, const std::vector<qsizetype> &cuts)
{
    const auto whole = readWhole(header);
    const auto pieces = readInPieces(header, cuts);
    ASSERT_EQ(bool(pieces), bool(whole)) << header.toHex(' ').constData();
    if (!whole)
        return;
    EXPECT_EQ(pieces->requestLine, whole->requestLine);
    EXPECT_EQ(pieces->contentLength, whole->contentLength);
    EXPECT_EQ(pieces->pairCode, whole->pairCode);
    EXPECT_EQ(pieces->filename, whole->filename);
}
} // namespace

// The header is decoded and searched a read at a time; wherever the reads cut it (inside a
// character, between CR and LF), it must read as it does whole: same text, same refusal of bytes
// that are not UTF-8.
TEST(CompanionServerParsing, HeaderReadPieceByPieceReadsAsTheWholeHeader)
{
    const QList<QByteArray> headers = {
        "POST /photo/data HTTP/1.1\r\nx-pair-code: 1\r\nX-PAIR-CODE: 2\r\nContent-Length:  7 \r\n"
        "X-Filename: caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x93\xb7.jpg\r\n\r\n",
        "\xef\xbb\xbfGET /ping HTTP/1.1\r\nX-\xe2\x84\xaa" "ey: \xef\xbb\xbf\r\nX-Pair-Code:\xc2\xa0\x31\r\n\r\n",
        "Content-Length: 3\r\n\r\r\nX-Filename\r: a\r\n\r\n",
        "GET /ping HTTP/1.1\r\nX-Name: caf\xe9\r\n\r\n",          // Latin-1
        "GET /ping HTTP/1.1\r\nX-Name: \xc3\r\n\r\n",              // sequence cut by the line end
        "GET /ping HTTP/1.1\r\nX-Name: \x80\xbf\x80\xbf\x80\r\n\r\n", // continuation bytes alone
        "GET /ping HTTP/1.1\r\nX-Name: \xc0\x80\r\n\r\n",          // over-long form
        "GET /ping HTTP/1.1\r\nX-Name: \xed\xa0\x80\r\n\r\n",      // surrogate
        "GET /ping HTTP/1.1\r\nX-Name: \xf4\x90\x80\x80\r\n\r\n",  // past U+10FFFF
        "GET /ping HTTP/1.1\r\nX-Name: \xf0\x9f\x93\r\n\r\n",      // four-byte sequence one short
    };
    for (const QByteArray &header : headers) {
        expectSameAsWhole(header, {});
        std::vector<qsizetype> everyByte;
        for (qsizetype at = 1; at < header.size(); ++at) {
            expectSameAsWhole(header, {at});
            everyByte.push_back(at);
        }
        expectSameAsWhole(header, everyByte);
    }

    // Random headers made of the bytes that matter to UTF-8 and to lines, cut at random.
    const QByteArray alphabet("a:\r\n \x80\xbf\xc2\xc3\xe0\xe6\xed\xef\xf0\xf4\xf5\xc0\xff\xbb", 18);
    QRandomGenerator random(6);
    for (int round = 0; round < 3000; ++round) {
        QByteArray header;
        for (int i = random.bounded(1, 24); i > 0; --i)
            header += alphabet[random.bounded(int(alphabet.size()))];
        header += "\r\n\r\n";
        header.truncate(CompanionServer::findHeaderEnd(header));
        std::vector<qsizetype> cuts;
        for (qsizetype at = 1; at < header.size(); ++at) {
            if (random.bounded(3) == 0)
                cuts.push_back(at);
        }
        expectSameAsWhole(header, cuts);
    }
}
