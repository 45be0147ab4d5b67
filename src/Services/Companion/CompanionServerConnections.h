#pragma once

#include "Platform/CompanionListener.h"
#include "Services/Companion/CompanionServerHeaderReader.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The connections the server holds, with the bytes each has buffered. It keeps them within
// bounds: a connection that sends nothing for the idle time-out is closed; at most
// maxConnections are held, and one more closes the one idle longest; when the buffered bytes of
// all connections pass totalBufferLimit, the connections idle longest are closed until they fit.
class CompanionServerConnections
{
public:
    struct Limits
    {
        int maxConnections = 32;
        std::chrono::milliseconds idleTimeout{30000};
        qint64 totalBufferLimit = 64 * 1048576;
    };

    // One connection and its reading state, kept from read to read.
    struct Record
    {
        std::shared_ptr<CompanionConnection> connection;
        QByteArray buffer;
        qsizetype headerScanFrom = 0;   // where the next search for the header end starts
        qsizetype headerEnd = -1;       // just after CR LF CR LF, once found
        CompanionServerHeaderReader header; // reads the header bytes as they arrive
        qint64 contentLength = 0;
        bool isReading = true;          // false once the request is complete
        qint64 lastActivity = 0;        // sequence number of the last read
        std::unique_ptr<QTimer> idleTimer;

        // The header end has been found and the header is UTF-8.
        bool hasHeader() const { return headerEnd >= 0 && header.isValidUtf8(); }
    };

    enum class DropReason { Idle, TooMany, BufferBudget };
    // Called on the server's (main) thread for every connection the bounds close.
    using DropHandler = std::function<void(const QString &remoteAddress, DropReason reason)>;

    // timerContext: the object on whose thread the idle timers run (the server).
    CompanionServerConnections(DropHandler onDrop, Limits limits, QObject *timerContext);
    ~CompanionServerConnections();

    Record &add(std::shared_ptr<CompanionConnection> connection);
    Record *find(const CompanionConnection *connection);
    // Appends bytes that arrived, counts them as activity and keeps the total within its limit.
    void append(Record &record, const QByteArray &data);
    // The request is complete: the buffer is released and the idle time-out no longer applies.
    void finishReading(Record &record);
    // Removes the connection and hands it back (for the caller to cancel), or nothing.
    std::shared_ptr<CompanionConnection> remove(const CompanionConnection *connection);

    int count() const { return int(m_records.size()); }

private:
    void drop(Record *record, DropReason reason);
    Record *longestIdle(const Record *except, bool readingOnly);
    void restartIdleTimer(Record &record);

    DropHandler m_onDrop;
    Limits m_limits;
    QObject *m_timerContext;
    std::vector<std::unique_ptr<Record>> m_records;
    qint64 m_totalBufferedBytes = 0;
    qint64 m_activitySequence = 0;
};
