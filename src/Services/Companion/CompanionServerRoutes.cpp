// The request layer of the companion server: request line, headers, routes and their handlers.
#include "Services/Companion/CompanionServer.h"
#include "Extensions/MainThread.h"
#include "Extensions/WellFormedText.h"
#include "Services/Companion/CompanionServerConsole.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const QByteArray kOkBody = R"({"status":"ok"})";

QByteArray errorBody(const char *message)
{
    return QByteArray(R"({"error":")") + message + R"("})";
}

// A whole decimal number with at most one leading sign that fits 64 bits.
std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

bool hasMoreCharactersThan(const QString &text, int limit)
{
    if (text.size() <= limit)
        return false; // a user-perceived character is at least one UTF-16 unit
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count > limit)
            return true;
    }
    return false;
}

bool constantTimeEquals(const QByteArray &given, const QByteArray &expected)
{
    // Every byte of the expected code is looked at whatever the given text is.
    unsigned difference = unsigned(given.size() ^ expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : 0;
        difference |= unsigned(uchar(g) ^ uchar(expected[i]));
    }
    return difference == 0;
}

// A JSON request body must be an object; anything else reads as no object.
std::optional<QJsonObject> jsonObject(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> nonEmptyString(const QJsonObject &object, const char *member)
{
    const QJsonValue value = object.value(QLatin1String(member));
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    // A note and a file name go on to the event log and the file system, which hold UTF-8 only.
    return wellFormedText(value.toString());
}

// The session dictionary as JSON values; values that JSON cannot hold are an error.
std::optional<QJsonValue> toJson(const QVariant &value, QString &error)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return QJsonValue(value.toDouble());
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(value.toDouble())) {
            error = QStringLiteral("Invalid number value (%1) in JSON write").arg(value.toDouble());
            return std::nullopt;
        }
        return QJsonValue(value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList()) {
            const auto converted = toJson(item, error);
            if (!converted)
                return std::nullopt;
            array.append(*converted);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto converted = toJson(it.value(), error);
            if (!converted)
                return std::nullopt;
            object.insert(it.key(), *converted);
        }
        return object;
    }
    default:
        error = QStringLiteral("Invalid type in JSON write (%1)")
                    .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "invalid"));
        return std::nullopt;
    }
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0);
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder(bytes);
    return !decoder.hasError();
}
} // namespace

// ---- Parsing ----

std::optional<std::pair<QString, QString>> CompanionServer::parseRequestLine(const QString &headerString)
{
    const QStringView firstLine = QStringView(headerString).left(headerString.indexOf(QLatin1String("\r\n")));
    const QList<QStringView> parts = firstLine.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    return std::make_pair(parts[0].toString(), parts[1].toString());
}

std::optional<QString> CompanionServer::extractHeader(const QString &name, const QString &headerString)
{
    const QString wanted = name.toLower();
    const QStringView text(headerString);
    for (qsizetype from = 0;;) {
        const qsizetype lineBreak = CompanionServerHeaderReader::indexOfLineBreak(text, from);
        const QStringView line = text.mid(from, (lineBreak < 0 ? text.size() : lineBreak) - from);
        if (auto value = CompanionServerHeaderReader::lineValue(line, wanted))
            return value;
        if (lineBreak < 0)
            return std::nullopt;
        from = lineBreak + 2;
    }
}

qint64 CompanionServer::parseContentLength(const std::optional<QString> &value)
{
    const auto length = value ? parseInteger(*value) : std::nullopt;
    // A negative length would make the body end before it starts: it counts as none.
    return length && *length > 0 ? *length : 0;
}

std::optional<QString> CompanionServer::sanitizeFilename(const QString &filename)
{
    for (const QChar c : filename) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    // The last component of a slash-separated path, trailing slashes ignored; "/" alone stays "/".
    qsizetype end = filename.size();
    while (end > 1 && filename[end - 1] == u'/')
        --end;
    const QString trimmed = filename.left(end);
    const QString component = trimmed == QLatin1String("/") ? trimmed : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
    if (component.isEmpty() || component.startsWith(u'.') || component == QLatin1String("/"))
        return std::nullopt;
    if (component.toUtf8().size() > 255)
        return std::nullopt;
    return component;
}

// ---- Requests ----

void CompanionServer::processRequest(const HeaderFields &header, const QByteArray &body,
                                     const Connection &connection)
{
    const auto requestLine = parseRequestLine(header.requestLine);
    if (!requestLine) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Malformed request"));
        return;
    }
    const auto &[method, path] = *requestLine;
    // One arg() call: a "%1" inside the path must stay text, not become a place for the count.
    companionConsole(QStringLiteral("[CompanionServer] %1 %2 (%3 bytes body)")
                         .arg(method, path, QString::number(body.size())));

    enum class Route { Discover, Ping, Session, Note, PhotoMetadata, PhotoData, None };
    Route route = Route::None;
    if (method == QLatin1String("GET") && path == QLatin1String("/discover"))
        route = Route::Discover;
    else if (method == QLatin1String("GET") && path == QLatin1String("/ping"))
        route = Route::Ping;
    else if (method == QLatin1String("GET") && path == QLatin1String("/session"))
        route = Route::Session;
    else if (method == QLatin1String("POST") && path == QLatin1String("/note"))
        route = Route::Note;
    else if (method == QLatin1String("POST") && path == QLatin1String("/photo/metadata"))
        route = Route::PhotoMetadata;
    else if (method == QLatin1String("POST") && path == QLatin1String("/photo/data"))
        route = Route::PhotoData;

    if (route == Route::None) {
        sendResponse(connection, 404, QStringLiteral("Not Found"), errorBody("Not found"));
        return;
    }
    if (route != Route::Discover && !hasValidPairCode(header.pairCode, connection)) {
        sendResponse(connection, 403, QStringLiteral("Forbidden"), errorBody("Invalid pair code"));
        return;
    }
    switch (route) {
    case Route::Discover:
        markPairingPending();
        sendResponse(connection, 200, QStringLiteral("OK"), kOkBody);
        break;
    case Route::Ping:
        handlePing(connection);
        break;
    case Route::Session:
        handleGetSession(connection);
        break;
    case Route::Note:
        handlePostNote(body, connection);
        break;
    case Route::PhotoMetadata:
        handlePostPhotoMetadata(body, connection);
        break;
    case Route::PhotoData:
        handlePostPhotoData(header.filename, body, connection);
        break;
    case Route::None:
        break;
    }
}

// The code is compared in constant time; a peer that keeps sending wrong codes, or everyone once
// too many wrong codes came from all peers together, is refused for a while without the code being
// looked at (an address that has sent the right code answers to its own wrong codes only).
bool CompanionServer::hasValidPairCode(const std::optional<QString> &code, const Connection &connection)
{
    const QString address = connection->remoteAddress();
    const CompanionServerThrottle::Refusal refusal = m_wrongCodes.refusal(address);
    if (refusal != CompanionServerThrottle::Refusal::none) {
        // Not the line of a wrong code: the code may well have been right.
        companionConsole(QStringLiteral("[CompanionServer] Unauthorized request from %1 — locked out after too many "
                                        "wrong pair codes from %2")
                             .arg(address, refusal == CompanionServerThrottle::Refusal::everyoneLockedOut
                                               ? QStringLiteral("all addresses")
                                               : m_wrongCodes.counterOf(address)));
        return false;
    }
    if (code && constantTimeEquals(code->toUtf8(), m_pairCode.toUtf8())) {
        m_wrongCodes.recordSuccess(address);
        return true;
    }
    companionConsole(QStringLiteral("[CompanionServer] Unauthorized request — invalid or missing X-Pair-Code"));
    if (!code || code->isEmpty())
        return false;
    const QString counter = m_wrongCodes.counterOf(address);
    const CompanionServerThrottle::Lockouts started = m_wrongCodes.recordFailure(address);
    const CompanionServerThrottle::Policy &policy = m_wrongCodes.policy();
    if (started.peer)
        companionConsole(QStringLiteral("[CompanionServer] Too many wrong pair codes from %1, refusing it for %2 seconds")
                             .arg(counter, seconds(policy.lockout)));
    if (started.everyone)
        companionConsole(QStringLiteral("[CompanionServer] Too many wrong pair codes from all addresses, refusing "
                                        "every address that has not sent the right code for %1 seconds")
                             .arg(seconds(policy.overallWindow)));
    return false;
}

void CompanionServer::handlePing(const Connection &connection)
{
    markCompanionActive();
    setHasPendingPairing(false);
    m_pairingTimeoutTask.cancel();
    sendResponse(connection, 200, QStringLiteral("OK"), kOkBody);
}

void CompanionServer::handleGetSession(const Connection &connection)
{
    markCompanionActive();
    const std::optional<QVariantMap> info = sessionInfoProvider ? sessionInfoProvider() : std::nullopt;
    if (!info) {
        sendResponse(connection, 404, QStringLiteral("Not Found"), errorBody("No active session"));
        return;
    }
    QString error;
    const auto json = toJson(*info, error);
    if (!json) {
        companionConsole(QStringLiteral("[CompanionServer] Session info serialization error: %1").arg(error));
        sendResponse(connection, 500, QStringLiteral("Internal Server Error"), errorBody("JSON serialization failed"));
        return;
    }
    // QJsonObject keeps its keys sorted, and compact output has no white space between tokens.
    const QByteArray text = QJsonDocument(json->toObject()).toJson(QJsonDocument::Compact);
    if (!isValidUtf8(text)) {
        sendResponse(connection, 500, QStringLiteral("Internal Server Error"), errorBody("JSON encoding failed"));
        return;
    }
    sendResponse(connection, 200, QStringLiteral("OK"), text);
}

void CompanionServer::handlePostNote(const QByteArray &body, const Connection &connection)
{
    const auto object = jsonObject(body);
    const auto text = object ? nonEmptyString(*object, "text") : std::nullopt;
    if (!text) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Missing or empty 'text' field"));
        return;
    }
    if (hasMoreCharactersThan(*text, kMaximumNoteLength)) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Note exceeds maximum length"));
        return;
    }
    // Success only for what was stored: the answer waits for the owner to have written the note.
    if (onNoteReceived && onNoteReceived(*text) == Delivery::failed) {
        sendResponse(connection, 500, QStringLiteral("Internal Server Error"), errorBody("Could not save note"));
        return;
    }
    sendResponse(connection, 200, QStringLiteral("OK"), kOkBody);
}

void CompanionServer::handlePostPhotoMetadata(const QByteArray &body, const Connection &connection)
{
    const auto object = jsonObject(body);
    const auto filename = object ? nonEmptyString(*object, "filename") : std::nullopt;
    if (!filename) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Missing or empty 'filename' field"));
        return;
    }
    const auto clean = sanitizeFilename(*filename);
    if (!clean) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Invalid filename"));
        return;
    }
    if (onPhotoMetadata && onPhotoMetadata(*clean) == Delivery::failed) {
        sendResponse(connection, 500, QStringLiteral("Internal Server Error"), errorBody("Could not save photo"));
        return;
    }
    sendResponse(connection, 200, QStringLiteral("OK"), kOkBody);
}

void CompanionServer::handlePostPhotoData(const std::optional<QString> &filename, const QByteArray &body,
                                          const Connection &connection)
{
    if (!filename || filename->isEmpty()) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Missing X-Filename header"));
        return;
    }
    const auto clean = sanitizeFilename(*filename);
    if (!clean) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Invalid filename"));
        return;
    }
    if (body.isEmpty()) {
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Empty body"));
        return;
    }
    if (body.size() > kMaximumPhotoBytes) {
        companionConsole(QStringLiteral("[CompanionServer] Photo too large: %1 bytes").arg(body.size()));
        sendResponse(connection, 413, QStringLiteral("Payload Too Large"), errorBody("Photo exceeds 20 MB limit"));
        return;
    }
    // Decoding a large photo takes longer than the main thread may be held: it runs on the
    // server's image thread and the answer is made back on the main thread.
    // The job hands its captures on to the main thread, so that the connection is never
    // released on the image thread. The server waits for its image thread before it goes.
    m_imageChecks.start([this, validator = m_environment.imageValidator, connection, name = *clean,
                         body]() mutable {
        const bool valid = validator && validator->isValidImage(body, kMaximumPhotoPixels);
        runOnMain(this, [this, connection = std::move(connection), name = std::move(name), body = std::move(body),
                         valid] { finishPhotoData(connection, name, body, valid); });
    });
}

void CompanionServer::finishPhotoData(const Connection &connection, const QString &filename,
                                      const QByteArray &body, bool isValidImage)
{
    if (!m_connections.find(connection.get()))
        return; // the connection was closed while the photo was checked: no one to answer
    if (!isValidImage) {
        companionConsole(QStringLiteral("[CompanionServer] Invalid image data (bad magic bytes)"));
        sendResponse(connection, 400, QStringLiteral("Bad Request"), errorBody("Not a valid image"));
        return;
    }
    if (onPhotoReceived && onPhotoReceived(filename, body) == Delivery::failed) {
        sendResponse(connection, 500, QStringLiteral("Internal Server Error"), errorBody("Could not save photo"));
        return;
    }
    sendResponse(connection, 200, QStringLiteral("OK"), kOkBody);
}
