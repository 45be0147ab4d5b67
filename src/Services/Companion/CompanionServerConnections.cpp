#include "Services/Companion/CompanionServerConnections.h"

#include <algorithm>

CompanionServerConnections::CompanionServerConnections(DropHandler onDrop, Limits limits,
                                                       QObject *timerContext)
    : m_onDrop(std::move(onDrop)), m_limits(limits), m_timerContext(timerContext)
{
}

CompanionServerConnections::~CompanionServerConnections()
{
    for (auto &record : m_records)
        record->connection->cancel();
}


CompanionServerConnections::Record &
CompanionServerConnections::add(std::shared_ptr<CompanionConnection> connection)
{
    if (count() >= m_limits.maxConnections) {
        Record *victim = longestIdle(nullptr, true);
        drop(victim ? victim : longestIdle(nullptr, false), DropReason::TooMany);
    }
    auto record = std::make_unique<Record>();
    record->connection = std::move(connection);
    record->idleTimer = std::make_unique<QTimer>();
    record->idleTimer->setSingleShot(true);
    Record *raw = record.get();
    QObject::connect(record->idleTimer.get(), &QTimer::timeout, m_timerContext,
                     [this, raw] { drop(raw, DropReason::Idle); });
    m_records.push_back(std::move(record));
    restartIdleTimer(*raw);
    return *raw;
}

CompanionServerConnections::Record *CompanionServerConnections::find(const CompanionConnection *connection)
{
    for (auto &record : m_records) {
        if (record->connection.get() == connection)
            return record.get();
    }
    return nullptr;
}

void CompanionServerConnections::append(Record &record, const QByteArray &data)
{
    record.buffer.append(data);
    m_totalBufferedBytes += data.size();
    restartIdleTimer(record);
    while (m_totalBufferedBytes > m_limits.totalBufferLimit) {
        Record *victim = longestIdle(&record, true);
        if (!victim)
            break;
        drop(victim, DropReason::BufferBudget);
    }
}

void CompanionServerConnections::finishReading(Record &record)
{
    m_totalBufferedBytes -= record.buffer.size();
    record.buffer = QByteArray();
    record.isReading = false;
    record.idleTimer->stop();
}

std::shared_ptr<CompanionConnection> CompanionServerConnections::remove(const CompanionConnection *connection)
{
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [connection](const auto &record) { return record->connection.get() == connection; });
    if (it == m_records.end())
        return nullptr;
    std::unique_ptr<Record> record = std::move(*it);
    m_records.erase(it);
    m_totalBufferedBytes -= record->buffer.size();
    // The time-out may be what is removing this record: the timer goes once its signal returns.
    record->idleTimer->stop();
    record->idleTimer->disconnect();
    record->idleTimer.release()->deleteLater();
    return record->connection;
}

void CompanionServerConnections::drop(Record *record, DropReason reason)
{
    if (!record)
        return;
    const QString address = record->connection->remoteAddress();
    if (auto connection = remove(record->connection.get()))
        connection->cancel();
    if (m_onDrop)
        m_onDrop(address, reason);
}

CompanionServerConnections::Record *CompanionServerConnections::longestIdle(const Record *except, bool readingOnly)
{
    Record *oldest = nullptr;
    for (auto &record : m_records) {
        if (record.get() == except || (readingOnly && !record->isReading))
            continue;
        if (!oldest || record->lastActivity < oldest->lastActivity)
            oldest = record.get();
    }
    return oldest;
}

void CompanionServerConnections::restartIdleTimer(Record &record)
{
    record.lastActivity = ++m_activitySequence;
    record.idleTimer->start(int(m_limits.idleTimeout.count()));
}
