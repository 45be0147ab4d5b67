#include "Services/Session/SessionLogReadings.h"

#include <QMutexLocker>
#include <limits>

SessionLogReadings::SessionLogReadings(SessionLogCursor start, bool nothingGivenYet)
    : m_cursor(std::move(start)), m_knowsWhatWasGiven(nothingGivenYet)
{}

void SessionLogReadings::readOn(const QString &path)
{
    const QMutexLocker lock(&m_mutex);
    const SessionLogCursor::File before = m_cursor.file();
    SessionLogSnapshot reading = m_cursor.readOn(path);
    // Lines given of another file say nothing of this one's.
    if (!(m_cursor.file() == before))
        m_linesGiven = 0;
    if (reading.start == SessionLogSnapshot::Start::gaveUp) {
        // The next reading reads the log from its top, where lines were given before.
        m_knowsWhatWasGiven = false;
    } else {
        // A reading from the top of a log written anew in place reads again what readings gave
        // before, wherever it stands now; and so do the lines of the new log above the last line
        // given of the old one, also where the new one was written after a reading found it emptied.
        const bool onFromWhatWasGiven =
            reading.start == SessionLogSnapshot::Start::readOn && m_knowsWhatWasGiven;
        reading.firstUnseen = onFromWhatWasGiven ? m_linesGiven : std::numeric_limits<qsizetype>::max();
        m_linesGiven = qMax(m_linesGiven, reading.lineCount);
        m_knowsWhatWasGiven = true;
    }
    m_waiting.append(std::move(reading));
}

QList<SessionLogSnapshot> SessionLogReadings::takeWaiting()
{
    const QMutexLocker lock(&m_mutex);
    return std::exchange(m_waiting, {});
}
