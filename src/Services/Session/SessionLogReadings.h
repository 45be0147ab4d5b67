#pragma once

#include "Services/Session/SessionLogCursor.h"
#include "Services/Session/SessionLogGivenLines.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QList>
#include <QMutex>
#include <QString>

// The readings of one open log, whoever makes them (the watcher on its thread, the end of a session
// on the main thread): one at a time, each on from where the one before it ended, and waiting in the
// order they were read until the main thread merges them. So each can say which of its lines an
// earlier reading gave already: those above the last line given (a last line without its line feed,
// given before, is read again), or, for a reading from the top of a log written anew, none of them.
// A reading that an agent's edits kept overtaking gives, of the lines that stood through it, those
// the store has not taken from the log as it now stands. Shared by the store and its watcher.
class SessionLogReadings
{
public:
    enum class FirstReading {
        onFromTheStart,     // no line of the log has reached the store yet
        asOfALogWrittenAnew // the store may hold lines of it: the first reading reads it from the top
    };

    SessionLogReadings(SessionLogCursor start, FirstReading first);

    // Reads the log at the path on (see SessionLogCursor::readOn), with firstUnseen set, and lets
    // the result wait behind those read before it. Waits while another thread reads. Throws Error
    // when the log cannot be read; nothing waits then, and the next reading begins where this one
    // would have.
    void readOn(const QString &path);

    // The readings that wait, oldest first; they wait no more. Does not wait for a reading under way.
    QList<SessionLogSnapshot> takeWaiting();

private:
    QMutex m_readingMutex; // one reading at a time, on the one cursor
    SessionLogCursor m_cursor;
    // Whether m_linesGiven counts the lines of the log that readings gave: not before the first
    // reading of readings that begin as of a log written anew, nor after one that edits overtook.
    bool m_knowsWhatWasGiven;
    // How many lines from the top of the log as it now stands readings gave: a decoded last line
    // without its line feed counts, though the next reading reads it again.
    qsizetype m_linesGiven = 0;
    SessionLogGivenLines m_given;
    bool m_lastWasOvertaken = false;

    QMutex m_waitingMutex; // taken while m_readingMutex is held, never the other way round
    QList<SessionLogSnapshot> m_waiting;
};
