#include "Services/Session/SessionLogReadings.h"

#include <QMutexLocker>

SessionLogReadings::SessionLogReadings(SessionLogCursor start, FirstReading first)
    : m_cursor(std::move(start)), m_knowsWhatWasGiven(first == FirstReading::onFromTheStart)
{}

void SessionLogReadings::readOn(const QString &path)
{
    const QMutexLocker reading(&m_readingMutex);
    SessionLogSnapshot snapshot = m_cursor.readOn(path);
    if (snapshot.start == SessionLogSnapshot::Start::gaveUp) {
        // The next reading reads the log from its top, not knowing what of it was given.
        m_knowsWhatWasGiven = false;
    } else if (snapshot.start == SessionLogSnapshot::Start::whereTheLastEnded && m_knowsWhatWasGiven) {
        snapshot.firstUnseen = m_linesGiven;
        m_linesGiven = qMax(m_linesGiven, snapshot.lineCount);
    } else {
        // Read from the top of the log without knowing which of its lines were given: as a log
        // written anew.
        snapshot.start = SessionLogSnapshot::Start::atTheTop;
        snapshot.firstUnseen = 0;
        m_linesGiven = snapshot.lineCount;
        m_knowsWhatWasGiven = true;
    }
    // Still one reading at a time: the readings wait in the order they were read.
    const QMutexLocker waiting(&m_waitingMutex);
    m_waiting.append(std::move(snapshot));
}

QList<SessionLogSnapshot> SessionLogReadings::takeWaiting()
{
    const QMutexLocker waiting(&m_waitingMutex);
    return std::exchange(m_waiting, {});
}
