#include "Services/Companion/CompanionServer.h"

#include "Extensions/Error.h"
#include "Extensions/MainThread.h"
#include "Extensions/UserDefaults.h"
#include "Services/Companion/CompanionServerConsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcCompanionServer, "com.pallwyn.app.CompanionServer")

namespace {
const QString kPairCodeKey = QStringLiteral("companionPairCode");

QString dropReasonText(CompanionServerConnections::DropReason reason)
{
    switch (reason) {
    case CompanionServerConnections::DropReason::Idle:
        return QStringLiteral("idle time-out");
    case CompanionServerConnections::DropReason::TooMany:
        return QStringLiteral("too many connections");
    case CompanionServerConnections::DropReason::BufferBudget:
        return QStringLiteral("buffered bytes over the limit");
    }
    return {};
}

bool isWellFormedPairCode(const QString &code)
{
    const QList<uint> characters = code.toUcs4();
    if (characters.size() != 8)
        return false;
    return std::all_of(characters.begin(), characters.end(), [](uint c) { return QChar::isNumber(char32_t(c)); });
}

// The settings file holds the pair code: only its owner may read it. It is made with that mode
// before the first write, so it is never readable by others even for a moment.
void restrictSettingsFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
} // namespace

CompanionServer::CompanionServer(Environment environment, QObject *parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_port(m_environment.port),
      m_companionTimeoutTask(*m_environment.clock, [this] { setHasActiveCompanion(false); },
                             m_environment.presenceWindow),
      m_pairingTimeoutTask(*m_environment.clock, [this] { setHasPendingPairing(false); }, m_environment.pairingWindow),
      m_pairCode(loadOrCreatePairCode()),
      m_connections(
          [](const QString &address, CompanionServerConnections::DropReason reason) {
              qCInfo(lcCompanionServer).noquote() << "Closed connection from" << address << "-" << dropReasonText(reason);
          },
          m_environment.connectionLimits, this),
      m_wrongCodes(*m_environment.clock, m_environment.wrongCodePolicy)
{
    m_imageChecks.setMaxThreadCount(1);
}

CompanionServer::~CompanionServer()
{
    m_imageChecks.waitForDone();
}

void CompanionServer::start()
{
    if (m_isRunning)
        return;
    try {
        m_listener = m_environment.makeListener(m_environment.port);
    } catch (const Error &error) {
        companionConsole(QStringLiteral("[CompanionServer] Failed to create listener: %1")
                             .arg(error.localizedDescription()));
        return;
    }
    if (m_environment.makeAdvertiser && !m_advertiser)
        m_advertiser = m_environment.makeAdvertiser();

    QPointer<CompanionServer> self(this);
    m_listener->setStateUpdateHandler([self](CompanionListener::State state, const QString &error) {
        if (self)
            self->handleListenerState(state, error);
    });
    m_listener->setNewConnectionHandler([self](std::shared_ptr<CompanionConnection> connection) {
        if (self)
            self->handleConnection(std::move(connection));
        else
            connection->cancel();
    });
    m_listener->start();
}

void CompanionServer::handleListenerState(CompanionListener::State state, const QString &error)
{
    switch (state) {
    case CompanionListener::State::Ready: {
        if (!m_listener)
            return;
        if (const auto boundPort = m_listener->port())
            setPort(*boundPort);
        setIsRunning(true);
        companionConsole(QStringLiteral("[CompanionServer] Listening on port %1").arg(m_port));
        if (m_advertiser)
            m_advertiser->advertise(QString::fromLatin1(kServiceName), QString::fromLatin1(kServiceType), m_port);
        break;
    }
    case CompanionListener::State::Failed:
        companionConsole(QStringLiteral("[CompanionServer] Listener failed: %1").arg(error));
        setIsRunning(false);
        if (m_advertiser)
            m_advertiser->withdraw();
        // The listener object may be the caller of this handler: it is released once it returns.
        if (m_listener)
            runOnMain(this, [listener = m_listener.release()] { delete listener; });
        break;
    case CompanionListener::State::Cancelled:
        setIsRunning(false);
        if (m_advertiser)
            m_advertiser->withdraw();
        break;
    }
}

// ---- Reading one request per connection ----

void CompanionServer::handleConnection(Connection connection)
{
    CompanionConnection *raw = connection.get();
    m_connections.add(std::move(connection));
    receiveData(raw);
}

void CompanionServer::receiveData(CompanionConnection *connection)
{
    QPointer<CompanionServer> self(this);
    connection->receive(1, kMaximumReadLength,
                        [self, connection](QByteArray data, bool isComplete, std::optional<QString> error) {
                            if (!self) {
                                connection->cancel();
                                return;
                            }
                            self->didReceive(connection, data, isComplete, error);
                        });
}

void CompanionServer::didReceive(CompanionConnection *connection, const QByteArray &data, bool isComplete,
                                 const std::optional<QString> &error)
{
    CompanionServerConnections::Record *record = m_connections.find(connection);
    if (!record)
        return; // closed meanwhile (time-out or making room)
    if (error) {
        companionConsole(QStringLiteral("[CompanionServer] Receive error: %1").arg(*error));
        closeConnection(connection);
        return;
    }
    if (!data.isEmpty())
        m_connections.append(*record, data);

    scanHeader(*record);
    const qint64 bodyReceived = record->headerEnd < 0 ? 0 : record->buffer.size() - record->headerEnd;
    if (record->hasHeader() && bodyReceived >= record->contentLength) {
        processBufferedRequest(*record, record->contentLength);
        return;
    }
    if (isComplete) {
        if (record->hasHeader())
            processBufferedRequest(*record, bodyReceived);
        else
            closeConnection(connection);
        return;
    }
    if (record->buffer.size() >= kMaximumBufferedBytes) {
        companionConsole(QStringLiteral("[CompanionServer] Request too large (%1 bytes), dropping connection")
                             .arg(record->buffer.size()));
        closeConnection(connection);
        return;
    }
    receiveData(connection);
}

// Looks for the header end only in bytes not searched before, and reads the header bytes that
// came with this read: no read holds the main thread for more than its own bytes.
void CompanionServer::scanHeader(CompanionServerConnections::Record &record)
{
    if (record.headerEnd >= 0)
        return;
    record.headerEnd = findHeaderEnd(record.buffer, record.headerScanFrom);
    // The next search starts early enough to catch a CR LF CR LF split across two reads.
    record.headerScanFrom = std::max<qsizetype>(0, record.buffer.size() - 3);
    // Until the header end is found, every byte received belongs to the header.
    const bool isHeaderEnd = record.headerEnd >= 0;
    record.header.read(record.buffer, isHeaderEnd ? record.headerEnd : record.buffer.size(), isHeaderEnd);
    if (record.hasHeader())
        record.contentLength = parseContentLength(record.header.fields().contentLength);
}

void CompanionServer::processBufferedRequest(CompanionServerConnections::Record &record, qint64 bodyLength)
{
    const QByteArray body = record.buffer.mid(record.headerEnd, bodyLength);
    const HeaderFields header = record.header.fields();
    const Connection connection = record.connection;
    m_connections.finishReading(record);
    processRequest(header, body, connection);
}

void CompanionServer::closeConnection(CompanionConnection *connection)
{
    if (auto removed = m_connections.remove(connection))
        removed->cancel();
}

qsizetype CompanionServer::findHeaderEnd(const QByteArray &buffer, qsizetype from)
{
    if (buffer.size() < 4)
        return -1;
    const qsizetype at = buffer.indexOf("\r\n\r\n", std::max<qsizetype>(0, from));
    return at < 0 ? -1 : at + 4;
}

// ---- Responses ----

void CompanionServer::sendResponse(const Connection &connection, int status, const QString &statusText,
                                   const QByteArray &body)
{
    QByteArray response;
    response.reserve(body.size() + 128);
    response += "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText.toUtf8() + "\r\n";
    response += "Content-Type: application/json\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Connection: close\r\n";
    response += "\r\n";
    response += body;

    QPointer<CompanionServer> self(this);
    CompanionConnection *raw = connection.get();
    connection->send(response, [self, raw](std::optional<QString> error) {
        if (error)
            companionConsole(QStringLiteral("[CompanionServer] Send error: %1").arg(*error));
        if (self)
            self->closeConnection(raw);
        else
            raw->cancel();
    });
}

// ---- Pair code ----

QString CompanionServer::loadOrCreatePairCode()
{
    auto defaults = userDefaults();
    const QString stored = defaults->value(kPairCodeKey).toString();
    if (isWellFormedPairCode(stored)) {
        restrictSettingsFile(defaults->fileName());
        return stored;
    }
    const quint32 number = QRandomGenerator::system()->bounded(100000000u);
    const QString code = QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0'));
    restrictSettingsFile(defaults->fileName());
    defaults->setValue(kPairCodeKey, code);
    defaults->sync();
    restrictSettingsFile(defaults->fileName());
    return code;
}

// ---- Presence and pairing windows ----

void CompanionServer::markPairingPending()
{
    setHasPendingPairing(true);
    m_pairingTimeoutTask.restart();
}

void CompanionServer::markCompanionActive()
{
    setHasActiveCompanion(true);
    m_companionTimeoutTask.restart();
}

void CompanionServer::setIsRunning(bool value)
{
    if (m_isRunning == value)
        return;
    m_isRunning = value;
    emit isRunningChanged(value);
}

void CompanionServer::setPort(quint16 value)
{
    if (m_port == value)
        return;
    m_port = value;
    emit portChanged(value);
}

void CompanionServer::setHasActiveCompanion(bool value)
{
    if (m_hasActiveCompanion == value)
        return;
    m_hasActiveCompanion = value;
    emit hasActiveCompanionChanged(value);
}

void CompanionServer::setHasPendingPairing(bool value)
{
    if (m_hasPendingPairing == value)
        return;
    m_hasPendingPairing = value;
    emit hasPendingPairingChanged(value);
}
