// pallwyn-companion-host: runs the companion server alone for tests with real clients.
//   --bind ADDR --port N --code CODE [--pending-ms N --active-ms N] [--session JSON]
// Prints "PORT n" once listening, then one JSON line per callback or flag change. Settings live
// in a private temporary folder, so the user's own pair code is never touched.
#include "Platform/Avahi/AvahiServiceAdvertiser.h"
#include "Platform/ImageDecoding/DecodingImageValidator.h"
#include "Platform/Linux/LinuxBootClock.h"
#include "Platform/Posix/PosixCompanionListener.h"
#include "Extensions/UserDefaults.h"
#include "Services/Companion/CompanionServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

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
    environment.clock = &LinuxBootClock::shared();
    environment.pairingWindow = std::chrono::milliseconds(pendingMs);
    environment.presenceWindow = std::chrono::milliseconds(activeMs);
    CompanionServer server(environment);

    server.onNoteReceived = [](const QString &text) {
        printEvent({{"event", "note"}, {"text", text}});
        return CompanionServer::Delivery::handled;
    };
    server.onPhotoMetadata = [](const QString &filename) {
        printEvent({{"event", "metadata"}, {"filename", filename}});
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
