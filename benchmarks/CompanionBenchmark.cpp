// pallwyn-companion-bench: figures for the companion server on loopback.
//   1. /ping requests per second with 32 concurrent clients (server in this process, main thread);
//   2. time to receive, check and hand over a 20 MB JPEG, and the longest the main thread was held
//      meanwhile;
//   3. the longest the main thread is held by the largest header of short lines;
//   4. peak memory of pallwyn-companion-host (beside this program) with 32 idle connections.
// Prints figures only; it asserts nothing.
#include "Platform/ImageDecoding/DecodingImageValidator.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Services/Companion/CompanionServer.h"
#include "Extensions/UserDefaults.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const QByteArray kCode = "13572468";

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One whole request; returns the response (empty on failure).
QByteArray request(quint16 port, const QByteArray &bytes)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray response;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        response.append(buffer, n);
    ::close(fd);
    return response;
}

// Keeps the main thread's event loop turning until done() holds, and returns the longest gap
// between two turns of a 1 ms timer (how long the main thread was held at once).
qint64 runMainLoopUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest;
}

void benchmarkPing(CompanionServer &server)
{
    const QByteArray ping = "GET /ping HTTP/1.1\r\nX-Pair-Code: " + kCode + "\r\n\r\n";
    std::atomic<bool> stop = false;
    std::atomic<long> completed = 0, failed = 0;
    std::atomic<int> running = 32;
    std::vector<std::thread> clients;
    for (int i = 0; i < 32; ++i) {
        clients.emplace_back([&] {
            while (!stop) {
                if (request(server.port(), ping).startsWith("HTTP/1.1 200"))
                    ++completed;
                else
                    ++failed;
            }
            --running;
        });
    }
    QElapsedTimer clock;
    clock.start();
    runMainLoopUntil([&] { return clock.elapsed() >= 3000; });
    const long inWindow = completed;
    const double seconds = clock.elapsed() / 1000.0;
    stop = true;
    runMainLoopUntil([&] { return running == 0; }); // each client ends after its current request
    for (auto &client : clients)
        client.join();
    std::printf("ping: %.0f requests/s with 32 concurrent clients (%ld answered, %ld failed, %.1f s)\n",
                inWindow / seconds, inWindow, long(failed), seconds);
}

QByteArray makeJpegNear(qint64 targetBytes)
{
    // Noise compresses badly, so a few million pixels give a photo-sized file.
    int width = 3000, height = 2250;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QImage image(width, height, QImage::Format_RGB32);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random->generate() | 0xff000000u;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 97);
        if (bytes.size() <= CompanionServer::kMaximumPhotoBytes && bytes.size() >= targetBytes * 9 / 10)
            return bytes;
        const double scale = std::sqrt(double(targetBytes) / double(bytes.size()));
        width = int(width * scale);
        height = int(height * scale);
    }
    return {};
}

void benchmarkPhoto(CompanionServer &server)
{
    const QByteArray jpeg = makeJpegNear(20000000);
    const QByteArray upload = "POST /photo/data HTTP/1.1\r\nX-Pair-Code: " + kCode +
                              "\r\nX-Filename: bench.jpg\r\nContent-Length: " + QByteArray::number(jpeg.size()) +
                              "\r\n\r\n" + jpeg;
    qint64 handed = 0;
    server.onPhotoReceived = [&](const QString &, const QByteArray &bytes) {
        handed = bytes.size();
        return CompanionServer::Delivery::handled;
    };

    std::vector<qint64> times, holds;
    for (int run = 0; run < 5; ++run) {
        std::atomic<bool> done = false;
        QByteArray response;
        QElapsedTimer clock;
        clock.start();
        std::thread client([&] {
            response = request(server.port(), upload);
            done = true;
        });
        holds.push_back(runMainLoopUntil([&] { return bool(done); }));
        times.push_back(clock.elapsed());
        client.join();
        if (!response.startsWith("HTTP/1.1 200") || handed != jpeg.size())
            std::printf("photo: run %d failed: %s\n", run, response.left(40).constData());
    }
    QElapsedTimer decode;
    decode.start();
    DecodingImageValidator().isValidImage(jpeg, CompanionServer::kMaximumPhotoPixels);
    const qint64 decodeMs = decode.elapsed();
    std::sort(times.begin(), times.end());
    QBuffer jpegBuffer(const_cast<QByteArray *>(&jpeg));
    jpegBuffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&jpegBuffer).size();
    std::printf("photo: %.1f MB JPEG (%dx%d) received, checked and handed over in %lld ms (median of 5; fastest %lld, "
                "slowest %lld); full decode alone %lld ms; main thread held at most %lld ms at once\n",
                jpeg.size() / 1e6, size.width(), size.height(), times[2], times.front(), times.back(), decodeMs,
                *std::max_element(holds.begin(), holds.end()));
}

// The largest header the reading loop takes (just under 25 MiB) made of millions of short lines,
// from a peer without the code: how long the main thread is held by reading it.
void benchmarkLargeHeader(CompanionServer &server)
{
    QByteArray header = "GET /ping HTTP/1.1\r\n";
    header.reserve(CompanionServer::kMaximumBufferedBytes);
    while (header.size() + 10 < CompanionServer::kMaximumBufferedBytes - 8)
        header += "X-A: b\r\n";
    header += "\r\n";
    std::atomic<bool> done = false;
    QByteArray response;
    std::thread client([&] {
        response = request(server.port(), header);
        done = true;
    });
    const qint64 held = runMainLoopUntil([&] { return bool(done); });
    client.join();
    std::printf("header: %.1f MB of %lld short lines answered with %s; main thread held at most %lld ms at once\n",
                header.size() / 1e6, qint64(header.count("\r\n")) - 2, response.left(response.indexOf("\r\n")).constData(), held);
}

qint64 statusKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void benchmarkIdleMemory()
{
    QProcess host;
    host.setProgram(QCoreApplication::applicationDirPath() + "/pallwyn-companion-host");
    host.setArguments({"--bind", "127.0.0.1", "--port", "0", "--code", QString::fromLatin1(kCode)});
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pallwyn-bench-bus");
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start();
    if (!host.waitForStarted() || !host.waitForReadyRead(10000)) {
        std::printf("memory: the host did not start\n");
        return;
    }
    const quint16 port = quint16(host.readLine().trimmed().split(' ').last().toUInt());
    request(port, "GET /ping HTTP/1.1\r\nX-Pair-Code: " + kCode + "\r\n\r\n");
    QThread::msleep(200);
    const qint64 before = statusKb(host.processId(), "VmRSS:");

    std::vector<int> idle;
    for (int i = 0; i < 32; ++i) {
        const int fd = connectTo(port);
        const QByteArray partial = "POST /photo/data HTTP/1.1\r\nX-Pair-Code: " + kCode + "\r\n";
        ::send(fd, partial.constData(), size_t(partial.size()), MSG_NOSIGNAL);
        idle.push_back(fd);
    }
    QThread::msleep(1000);
    const qint64 rss = statusKb(host.processId(), "VmRSS:");
    const qint64 peak = statusKb(host.processId(), "VmHWM:");
    for (int fd : idle)
        ::close(fd);
    host.terminate();
    host.waitForFinished(5000);
    std::printf("memory: host resident %lld kB before, %lld kB with 32 idle connections (peak %lld kB)\n",
                before, rss, peak);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    userDefaults()->setValue(QStringLiteral("companionPairCode"), QString::fromLatin1(kCode));

    // The server's console line per request would measure the terminal: it goes to /dev/null.
    std::fflush(stderr);
    std::freopen("/dev/null", "w", stderr);

    CompanionServer::Environment environment;
    environment.makeListener = PosixCompanionListener::factory(QHostAddress::LocalHost);
    environment.imageValidator = std::make_shared<DecodingImageValidator>();
    environment.port = 0;
    CompanionServer server(environment);
    server.start();
    runMainLoopUntil([&] { return server.isRunning(); });

    benchmarkPing(server);
    benchmarkPhoto(server);
    benchmarkLargeHeader(server);
    benchmarkIdleMemory();
    return 0;
}
