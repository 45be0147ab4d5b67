// pallwyn-companion-host: runs the companion server alone for tests with real clients.
//   --bind ADDR --port N --code CODE [--pending-ms N --active-ms N] [--session JSON] [--manual-clock]
// Prints "PORT n" once listening, then one JSON line per callback or flag change. Settings live
// in a private temporary folder, so the user's own pair code is never touched.
//
// With --manual-clock the server's windows run on a clock that moves only when a line
// "advance MS" arrives on standard input. The host answers each move with {"event":"clock",
// "ms":TOTAL} once every deadline of the server has looked at the moved clock: a deadline's timer
// sleeps at most CompanionServerDeadline::defaultLongestSlice, and the answer's own precise timer,
// started after the move and due later than any of theirs, fires after them. A flag change that
// the move brings about is therefore printed before the answer.
#include "Platform/Avahi/AvahiServiceAdvertiser.h"
#include "Platform/ImageDecoding/DecodingImageValidator.h"
#include "Platform/Linux/LinuxBootClock.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Extensions/UserDefaults.h"
#include "Services/Companion/CompanionServer.h"
#include "support/ManualClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {
void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printEvent(QJsonObject event)
{
    printLine(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "pallwyn-companion-host: %s\n", qPrintable(message));
    std::exit(2);
}

// Moves the manual clock by the lines "advance MS" read from standard input (main thread).
class ClockMover
{
public:
    explicit ClockMover(ManualClock &clock) : m_clock(clock), m_notifier(0, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readLines(); });
    }

private:
    void readLines()
    {
        char chunk[256];
        const ssize_t count = ::read(0, chunk, sizeof chunk);
        if (count <= 0) {
            m_notifier.setEnabled(false); // the test closed its end
            return;
        }
        m_pending.append(chunk, qsizetype(count));
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
            advance(m_pending.left(end));
    }

    void advance(const QByteArray &line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        bool ok = false;
        const qint64 ms = words.size() == 2 && words[0] == "advance" ? words[1].toLongLong(&ok) : 0;
        if (!ok || ms < 0)
            fail(QStringLiteral("not a clock move: %1").arg(QString::fromUtf8(line)));
        m_clock.advance(std::chrono::milliseconds(ms));
        m_totalMs += ms;
        const qint64 total = m_totalMs;
        const auto afterEveryDeadline = CompanionServerDeadline::defaultLongestSlice + std::chrono::milliseconds(1);
        QTimer::singleShot(afterEveryDeadline, Qt::PreciseTimer,
                           [total] { printEvent({{"event", "clock"}, {"ms", total}}); });
    }

    ManualClock &m_clock;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
    qint64 m_totalMs = 0;
};
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"bind", "Address to listen on.", "ADDR", "127.0.0.1"},
        {"port", "Port to listen on (0: any free port).", "N", "0"},
        {"code", "The eight-digit pair code.", "CODE"},
        {"pending-ms", "Pairing window in milliseconds.", "N", "60000"},
        {"active-ms", "Presence window in milliseconds.", "N", "10000"},
        {"session", "The dictionary the session provider returns (a JSON object).", "JSON"},
        {"manual-clock", "The windows run on a clock moved by \"advance MS\" lines on standard input."},
    });
    parser.process(app);

    const QHostAddress address(parser.value("bind"));
    if (address.isNull())
        fail(QStringLiteral("not an address: %1").arg(parser.value("bind")));
    bool portOk = false, pendingOk = false, activeOk = false;
    const uint port = parser.value("port").toUInt(&portOk);
    const int pendingMs = parser.value("pending-ms").toInt(&pendingOk);
    const int activeMs = parser.value("active-ms").toInt(&activeOk);
    if (!portOk || port > 65535 || !pendingOk || pendingMs <= 0 || !activeOk || activeMs <= 0)
        fail(QStringLiteral("--port, --pending-ms and --active-ms take whole numbers"));

    if (parser.isSet("code")) {
        auto defaults = userDefaults();
        defaults->setValue(QStringLiteral("companionPairCode"), parser.value("code"));
        defaults->sync();
    }
    std::optional<QVariantMap> session;
    if (parser.isSet("session")) {
        const QJsonDocument document = QJsonDocument::fromJson(parser.value("session").toUtf8());
        if (!document.isObject())
            fail(QStringLiteral("--session takes a JSON object"));
        session = document.object().toVariantMap();
    }

    CompanionServer::Environment environment;
    environment.makeListener = PosixCompanionListener::factory(address);
    environment.makeAdvertiser = AvahiServiceAdvertiser::factory();
    environment.imageValidator = std::make_shared<DecodingImageValidator>();
    environment.port = quint16(port);
    ManualClock manualClock;
    std::optional<ClockMover> clockMover;
    if (parser.isSet("manual-clock")) {
        clockMover.emplace(manualClock);
        environment.clock = &manualClock;
    } else {
        environment.clock = &LinuxBootClock::shared();
    }
    environment.pairingWindow = std::chrono::milliseconds(pendingMs);
    environment.presenceWindow = std::chrono::milliseconds(activeMs);
    CompanionServer server(environment);

    server.onNoteReceived = [](const QString &text) {
        printEvent({{"event", "note"}, {"text", text}});
        return CompanionServer::Delivery::handled;
    };
    server.onPhotoMetadata = [](const QString &filename) {
        printEvent({{"event", "metadata"}, {"filename", filename}});
        return CompanionServer::Delivery::handled;
    };
    server.onPhotoReceived = [](const QString &filename, const QByteArray &bytes) {
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        printEvent({{"event", "photo"}, {"filename", filename}, {"bytes", bytes.size()},
                    {"sha256", QString::fromLatin1(digest)}});
        return CompanionServer::Delivery::handled;
    };
    server.sessionInfoProvider = [session] { return session; };

    bool printedPort = false;
    QObject::connect(&server, &CompanionServer::isRunningChanged, [&](bool running) {
        if (running && !printedPort) {
            printedPort = true;
            printLine("PORT " + QByteArray::number(server.port()));
        }
        printEvent({{"event", "running"}, {"value", running}});
    });
    QObject::connect(&server, &CompanionServer::hasPendingPairingChanged,
                     [](bool value) { printEvent({{"event", "pending"}, {"value", value}}); });
    QObject::connect(&server, &CompanionServer::hasActiveCompanionChanged,
                     [](bool value) { printEvent({{"event", "active"}, {"value", value}}); });

    server.start();
    return app.exec();
}
