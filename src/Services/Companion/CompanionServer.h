#pragma once

#include "Extensions/Clock.h"
#include "Platform/CompanionListener.h"
#include "Platform/ImageValidator.h"
#include "Platform/ServiceAdvertiser.h"
#include "Services/Companion/CompanionServerConnections.h"
#include "Services/Companion/CompanionServerHeaderReader.h"
#include "Services/Companion/CompanionServerThrottle.h"
#include "Services/Companion/CompanionServerDeadline.h"

#include <QObject>
#include <QThreadPool>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The small HTTP/1.1 server for the paired phone: one request and one JSON response per
// connection. It owns the eight-digit pair code and the two presence flags that the panel shows.
// Everything runs on the main thread except the image test of a received photo.
class CompanionServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(quint16 port READ port NOTIFY portChanged)
    Q_PROPERTY(bool hasActiveCompanion READ hasActiveCompanion NOTIFY hasActiveCompanionChanged)
    Q_PROPERTY(bool hasPendingPairing READ hasPendingPairing NOTIFY hasPendingPairingChanged)
    Q_PROPERTY(QString pairCode READ pairCode CONSTANT)

public:
    static constexpr quint16 kDefaultPort = 9473;
    static constexpr const char *kServiceName = "Pallwyn";
    static constexpr const char *kServiceType = "_pallwyn._tcp";
    static constexpr qsizetype kMaximumReadLength = 1048576;
    static constexpr qsizetype kMaximumBufferedBytes = 25 * kMaximumReadLength;
    static constexpr qsizetype kMaximumPhotoBytes = 20 * kMaximumReadLength;
    static constexpr qint64 kMaximumPhotoPixels = 50000000;
    static constexpr int kMaximumNoteLength = 10000;

    // What the server is built on, and its time windows (shortened in tests).
    struct Environment
    {
        CompanionListenerFactory makeListener;
        ServiceAdvertiserFactory makeAdvertiser; // empty: the service is not advertised
        std::shared_ptr<const ImageValidator> imageValidator;
        quint16 port = kDefaultPort;
        // The clock of the pairing and presence windows and of the wrong-code lockouts; it must
        // outlive the server. The windows count the time the machine sleeps through, so the
        // application passes a clock that goes on counting then (LinuxBootClock).
        const Clock *clock = &Clock::steady();
        std::chrono::milliseconds pairingWindow{60000};
        std::chrono::milliseconds presenceWindow{10000};
        CompanionServerConnections::Limits connectionLimits;
        CompanionServerThrottle::Policy wrongCodePolicy;
    };

    // What the owner made of a note, a photo or a photo's announcement: `failed` when it was to be
    // stored and could not be (the phone then hears 500 "Internal Server Error"); `handled`
    // otherwise, also when no session records and the owner drops it.
    enum class Delivery { handled, failed };

    // The owner's callbacks; each runs on the main thread (see the members below).
    using NoteCallback = std::function<Delivery(const QString &text)>;
    using PhotoMetadataCallback = std::function<Delivery(const QString &filename)>;
    using PhotoCallback = std::function<Delivery(const QString &filename, const QByteArray &bytes)>;
    using SessionInfoProvider = std::function<std::optional<QVariantMap>()>;

    explicit CompanionServer(Environment environment, QObject *parent = nullptr);
    ~CompanionServer() override;

    // Starts listening and advertising. Does nothing while running; failures are only logged.
    void start();

    bool isRunning() const { return m_isRunning; }
    quint16 port() const { return m_port; }
    bool hasActiveCompanion() const { return m_hasActiveCompanion; }
    bool hasPendingPairing() const { return m_hasPendingPairing; }
    QString pairCode() const { return m_pairCode; }

    // Set by the owner before start(); called on the main thread, at most once per request, and
    // run to their end before the response is sent. An unset callback is skipped.
    NoteCallback onNoteReceived;
    PhotoMetadataCallback onPhotoMetadata;
    PhotoCallback onPhotoReceived;
    SessionInfoProvider sessionInfoProvider;

    void markPairingPending();
    void markCompanionActive();

    // Framing and request parsing, shared by the reading loop and the route layer.
    static qsizetype findHeaderEnd(const QByteArray &buffer, qsizetype from = 0);
    static qint64 parseContentLength(const std::optional<QString> &value);
    static std::optional<std::pair<QString, QString>> parseRequestLine(const QString &headerString);
    static std::optional<QString> extractHeader(const QString &name, const QString &headerString);
    static std::optional<QString> sanitizeFilename(const QString &filename);
    static QString loadOrCreatePairCode();

signals:
    // Emitted on the main thread.
    void isRunningChanged(bool isRunning);
    void portChanged(quint16 port);
    void hasActiveCompanionChanged(bool hasActiveCompanion);
    void hasPendingPairingChanged(bool hasPendingPairing);

private:
    using Connection = std::shared_ptr<CompanionConnection>;
    using HeaderFields = CompanionServerHeaderReader::Fields;

    // Listener and reading loop.
    void handleListenerState(CompanionListener::State state, const QString &error);
    void handleConnection(Connection connection);
    void receiveData(CompanionConnection *connection);
    void didReceive(CompanionConnection *connection, const QByteArray &data, bool isComplete,
                    const std::optional<QString> &error);
    void scanHeader(CompanionServerConnections::Record &record);
    void processBufferedRequest(CompanionServerConnections::Record &record, qint64 bodyLength);
    void closeConnection(CompanionConnection *connection);
    void sendResponse(const Connection &connection, int status, const QString &statusText,
                      const QByteArray &body);

    // Route layer.
    void processRequest(const HeaderFields &header, const QByteArray &body, const Connection &connection);
    bool hasValidPairCode(const std::optional<QString> &code, const Connection &connection);
    void handlePing(const Connection &connection);
    void handleGetSession(const Connection &connection);
    void handlePostNote(const QByteArray &body, const Connection &connection);
    void handlePostPhotoMetadata(const QByteArray &body, const Connection &connection);
    void handlePostPhotoData(const std::optional<QString> &filename, const QByteArray &body,
                             const Connection &connection);
    void finishPhotoData(const Connection &connection, const QString &filename, const QByteArray &body,
                         bool isValidImage);

    void setIsRunning(bool value);
    void setPort(quint16 value);
    void setHasActiveCompanion(bool value);
    void setHasPendingPairing(bool value);

    Environment m_environment;
    bool m_isRunning = false;
    quint16 m_port = kDefaultPort;
    bool m_hasActiveCompanion = false;
    bool m_hasPendingPairing = false;
    CompanionServerDeadline m_companionTimeoutTask;
    CompanionServerDeadline m_pairingTimeoutTask;
    QString m_pairCode;
    std::unique_ptr<CompanionListener> m_listener;
    std::unique_ptr<ServiceAdvertiser> m_advertiser;
    CompanionServerConnections m_connections;
    CompanionServerThrottle m_wrongCodes;
    QThreadPool m_imageChecks; // one thread: photos are decoded one at a time, off the main thread
};
