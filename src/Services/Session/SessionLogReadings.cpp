#include "Services/Session/SessionLogReadings.h"

#include <QLoggingCategory>
#include <QMutexLocker>

Q_DECLARE_LOGGING_CATEGORY(lcSessionStore)

SessionLogReadings::SessionLogReadings(SessionLogCursor start, FirstReading first)
    : m_cursor(std::move(start)), m_knowsWhatWasGiven(first == FirstReading::onFromTheStart),
      m_given(first == FirstReading::onFromTheStart)
{}

void SessionLogReadings::readOn(const QString &path)
{
    const QMutexLocker reading(&m_readingMutex);
    SessionLogSnapshot snapshot = m_cursor.readOn(path);
    const bool overtaken = snapshot.start == SessionLogSnapshot::Start::overtaken;
    if (overtaken) {
        if (!m_lastWasOvertaken)
            qCWarning(lcSessionStore) << "The log was written anew each time it was read; the lines that "
                                         "stood through the reading are taken, and it is read whole next time:"
                                      << path;
        snapshot = m_given.decodeStanding(snapshot);
        // The next reading reads the log from its top, not knowing the positions of what was given.
        m_knowsWhatWasGiven = false;
    } else if (snapshot.start == SessionLogSnapshot::Start::whereTheLastEnded && m_knowsWhatWasGiven) {
        snapshot.firstUnseen = m_linesGiven;
        m_linesGiven = qMax(m_linesGiven, snapshot.lineCount);
        m_given.countFirstShown(snapshot);
    } else {
        // Read from the top of the log without knowing which of its lines were given: as a log
        // written anew.
        snapshot.start = SessionLogSnapshot::Start::atTheTop;
        snapshot.firstUnseen = 0;
        m_linesGiven = snapshot.lineCount;
        m_knowsWhatWasGiven = true;
        m_given.countReadWhole(snapshot);
    }
    m_lastWasOvertaken = overtaken;
    // Still one reading at a time: the readings wait in the order they were read.
    const QMutexLocker waiting(&m_waitingMutex);
    m_waiting.append(std::move(snapshot));
}

QList<SessionLogSnapshot> SessionLogReadings::takeWaiting()
{
    const QMutexLocker waiting(&m_waitingMutex);
    return std::exchange(m_waiting, {});
}
