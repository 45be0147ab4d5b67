// Fuzz target: the bytes a phone (or anyone on the network) sends to the companion server, followed
// by the end of the stream. The server is served the same bytes twice, in one read and in reads
// of a few bytes each; both must end alike, and agree with the request read as a whole: a response
// exactly when the stream holds a header end and the header is UTF-8, one well-formed response,
// the body handed on cut to its announced length, callbacks only with the right pair code, and
// only file names that stay inside the images folder. The header reader alone is checked against
// the header's whole text in the same way.
#include "FuzzCheck.h"
#include "ScriptedCompanionConnection.h"
#include "ScriptedCompanionListener.h"

#include "Extensions/UserDefaults.h"
#include "Services/Companion/CompanionServer.h"
#include "Services/Companion/CompanionServerHeaderReader.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

const QString kPairCode = QStringLiteral("24681357");

// The image test is the platform's decoder, not what this target reads: "IMG" first is an image.
class PrefixImageValidator : public ImageValidator
{
public:
    bool isValidImage(const QByteArray &bytes, qint64) const override { return bytes.startsWith("IMG"); }
};

struct Outcome
{
    QList<QByteArray> responses;
    QStringList notes;
    QStringList photoAnnouncements;
    QList<std::pair<QString, QByteArray>> photos;

    bool operator==(const Outcome &) const = default;
    qsizetype callbackCount() const { return notes.size() + photoAnnouncements.size() + photos.size(); }
};

// Where the stream is cut into reads: after every end in ascending order, the last one its size.
using Cuts = std::vector<qsizetype>;

Cuts oneRead(qsizetype size)
{
    return {size};
}

// Reads of 1 to 8 bytes, drawn from the stream's own bytes so that an input cuts alike on every
// machine (FNV-1a: Qt's hash differs between processors), and a kept input replays as it failed.
Cuts smallReads(const QByteArray &stream)
{
    uint32_t hash = 2166136261u;
    for (const char byte : stream)
        hash = (hash ^ uint8_t(byte)) * 16777619u;
    std::minstd_rand random(hash | 1u);
    Cuts cuts;
    for (qsizetype at = 0; at < stream.size();) {
        at = std::min<qsizetype>(stream.size(), at + 1 + qsizetype(random() % 8));
        cuts.push_back(at);
    }
    return cuts;
}

// One server for the whole run, as in the application: its callbacks fill the outcome of the
// request being served. Wrong codes never lock the peer out here, so that each input is answered
// as if it came alone.
class Harness
{
public:
    Harness()
    {
        CompanionServer::Environment environment;
        environment.makeListener = [this](quint16) {
            auto listener = std::make_unique<ScriptedCompanionListener>();
            m_listener = listener.get();
            return listener;
        };
        environment.imageValidator = std::make_shared<PrefixImageValidator>();
        // A server that stops reading without answering is closed by this time-out, and the
        // checks below then find the response missing.
        environment.connectionLimits.idleTimeout = std::chrono::seconds(5);
        environment.wrongCodePolicy = {std::numeric_limits<int>::max(), std::chrono::milliseconds(1),
                                       std::chrono::milliseconds(1), std::numeric_limits<int>::max(),
                                       std::chrono::milliseconds(1)};
        m_server = std::make_unique<CompanionServer>(std::move(environment));
        m_server->onNoteReceived = [this](const QString &text) {
            m_outcome.notes.append(text);
            return CompanionServer::Delivery::handled;
        };
        m_server->onPhotoMetadata = [this](const QString &name) {
            m_outcome.photoAnnouncements.append(name);
            return CompanionServer::Delivery::handled;
        };
        m_server->onPhotoReceived = [this](const QString &name, const QByteArray &bytes) {
            m_outcome.photos.append({name, bytes});
            return CompanionServer::Delivery::handled;
        };
        m_server->sessionInfoProvider = [] {
            return std::optional<QVariantMap>(QVariantMap{
                {QStringLiteral("elapsedSeconds"), 83},
                {QStringLiteral("isRecording"), true},
                {QStringLiteral("sessionId"), QStringLiteral("6F1C2A4E-0D3B-4B8E-9C51-2E7A9F0B1D44")},
                {QStringLiteral("startTime"), QStringLiteral("2026-03-05T14:30:45Z")},
                {QStringLiteral("title"), QStringLiteral("Kick-off")},
                {QStringLiteral("topic"), QStringLiteral("Planning")},
            });
        };
        m_server->start();
        FUZZ_CHECK(m_listener);
        m_listener->becomeReady();
        FUZZ_CHECK(m_server->isRunning());
    }

    // Plays the peer of one connection: answers each read with the next piece, then with the end
    // of the stream (together with the last piece when endWithLastPiece), and each send as done,
    // until the server closes the connection.
    Outcome serve(const QByteArray &stream, const Cuts &cuts, bool endWithLastPiece)
    {
        m_outcome = Outcome();
        auto connection = std::make_shared<ScriptedCompanionConnection>(QStringLiteral("192.0.2.7"));
        m_listener->accept(connection);
        qsizetype at = 0;
        auto cut = cuts.begin();
        while (!connection->isCancelled()) {
            if (connection->hasPendingSend()) {
                connection->completeSend();
            } else if (connection->hasPendingReceive() && at < stream.size()) {
                const qsizetype end = std::min(*cut, at + connection->pendingReceiveLength());
                if (end == *cut)
                    ++cut;
                const QByteArray piece = stream.mid(at, end - at);
                at = end;
                connection->deliver(piece, end == stream.size() && endWithLastPiece);
            } else if (connection->hasPendingReceive()) {
                connection->deliver(QByteArray(), true);
            } else {
                // A photo is being checked on the image thread; its answer comes as a queued call.
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        m_outcome.responses = connection->sent();
        // The application's event loop would run now: the timers of closed connections are
        // deleted and queued work is done, so that nothing piles up from one input to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return m_outcome;
    }

private:
    ScriptedCompanionListener *m_listener = nullptr;
    std::unique_ptr<CompanionServer> m_server;
    Outcome m_outcome;
};

Harness *harness = nullptr;

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isKnownStatus(const QByteArray &statusLine)
{
    static const QList<QByteArray> known = {
        "HTTP/1.1 200 OK",          "HTTP/1.1 400 Bad Request",           "HTTP/1.1 403 Forbidden",
        "HTTP/1.1 404 Not Found",   "HTTP/1.1 413 Payload Too Large",     "HTTP/1.1 500 Internal Server Error",
    };
    return known.contains(statusLine);
}

// Status line, the three fixed headers with the body's exact length, and a JSON object as body.
// Returns the status line.
QByteArray checkResponseForm(const QByteArray &response)
{
    const qsizetype headerEnd = response.indexOf("\r\n\r\n");
    FUZZ_CHECK(headerEnd > 0);
    const QList<QByteArray> lines = response.left(headerEnd).split('\n');
    FUZZ_CHECK(lines.size() == 4);
    const QByteArray statusLine = lines[0].chopped(1);
    FUZZ_CHECK(isKnownStatus(statusLine));
    const QByteArray body = response.mid(headerEnd + 4);
    FUZZ_CHECK(lines[1] == "Content-Type: application/json\r");
    FUZZ_CHECK(lines[2] == "Content-Length: " + QByteArray::number(body.size()) + '\r');
    FUZZ_CHECK(lines[3] == "Connection: close");
    QJsonParseError error{};
    FUZZ_CHECK(QJsonDocument::fromJson(body, &error).isObject());
    return statusLine;
}

// A name a photo is saved under in the images folder: one component that is neither hidden nor
// a way out of the folder, without control characters, that the file system can hold as it is.
bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.toUtf8().size() > 255)
        return false;
    if (!name.isValidUtf16())
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

qsizetype userPerceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// What the whole stream says, set against what the server did with it.
void checkAgainstWholeRequest(const QByteArray &stream, const Outcome &outcome)
{
    const qsizetype headerMark = stream.indexOf("\r\n\r\n");
    const std::optional<QString> header = headerMark < 0 ? std::nullopt : utf8Text(stream.left(headerMark + 4));
    if (!header) {
        FUZZ_CHECK(outcome.responses.isEmpty());
        FUZZ_CHECK(outcome.callbackCount() == 0);
        return;
    }
    FUZZ_CHECK(outcome.responses.size() == 1);
    const QByteArray statusLine = checkResponseForm(outcome.responses.first());
    FUZZ_CHECK(outcome.callbackCount() <= 1);
    if (outcome.callbackCount() == 0)
        return;

    FUZZ_CHECK(statusLine == "HTTP/1.1 200 OK");
    FUZZ_CHECK(CompanionServer::extractHeader(QStringLiteral("X-Pair-Code"), *header) == kPairCode);
    const qint64 announced =
        CompanionServer::parseContentLength(CompanionServer::extractHeader(QStringLiteral("Content-Length"), *header));
    FUZZ_CHECK(announced >= 0);
    const QByteArray body = stream.mid(headerMark + 4, qsizetype(std::min<qint64>(announced, stream.size())));
    for (const QString &note : outcome.notes) {
        const QString sent = QJsonDocument::fromJson(body).object().value(QStringLiteral("text")).toString();
        FUZZ_CHECK(note == sent || (!sent.isValidUtf16() && note.size() == sent.size()));
        FUZZ_CHECK(!note.isEmpty() && userPerceivedLength(note) <= CompanionServer::kMaximumNoteLength);
        FUZZ_CHECK(note.isValidUtf16()); // it goes into the log as UTF-8
    }
    for (const QString &name : outcome.photoAnnouncements)
        FUZZ_CHECK(isSafeFileName(name));
    for (const auto &[name, bytes] : outcome.photos) {
        FUZZ_CHECK(isSafeFileName(name));
        FUZZ_CHECK(bytes == body);
    }
}

// The header reader, fed the header bytes as the server feeds it, reads what the whole header says.
void checkHeaderReader(const QByteArray &stream, const Cuts &cuts)
{
    const qsizetype headerMark = stream.indexOf("\r\n\r\n");
    if (headerMark < 0)
        return;
    const qsizetype headerEnd = headerMark + 4;
    CompanionServerHeaderReader reader;
    for (const qsizetype cut : cuts) {
        const bool isHeaderEnd = cut >= headerEnd;
        reader.read(stream, std::min(cut, headerEnd), isHeaderEnd);
        if (isHeaderEnd)
            break;
    }
    const std::optional<QString> header = utf8Text(stream.left(headerEnd));
    FUZZ_CHECK(reader.isValidUtf8() == header.has_value());
    if (!header)
        return;
    const CompanionServerHeaderReader::Fields &fields = reader.fields();
    FUZZ_CHECK(fields.requestLine == header->left(header->indexOf(QStringLiteral("\r\n"))));
    FUZZ_CHECK(fields.contentLength == CompanionServer::extractHeader(QStringLiteral("Content-Length"), *header));
    FUZZ_CHECK(fields.pairCode == CompanionServer::extractHeader(QStringLiteral("X-Pair-Code"), *header));
    FUZZ_CHECK(fields.filename == CompanionServer::extractHeader(QStringLiteral("X-Filename"), *header));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzCheck::keepReportsVisible();
    // The server reads its pair code from the settings: a private folder holds them.
    static QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    static QCoreApplication application(*argc, *argv);
    userDefaults()->setValue(QStringLiteral("companionPairCode"), kPairCode);
    static Harness instance;
    harness = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
    const Cuts pieces = smallReads(stream);
    const Outcome whole = harness->serve(stream, oneRead(stream.size()), true);
    const Outcome inPieces = harness->serve(stream, pieces, false);
    FUZZ_CHECK(whole == inPieces);
    checkAgainstWholeRequest(stream, whole);
    checkHeaderReader(stream, pieces);
    return 0;
}
