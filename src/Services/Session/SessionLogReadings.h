#pragma once

#include "Services/Session/SessionLogCursor.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QList>
#include <QMutex>
#include <QString>

// The readings of one open log, whoever makes them (the watcher on its thread, the end of a session
// on the main thread): one at a time, each on from where the one before it ended, and waiting in the
// order they were read until the main thread merges them. So each can say which of its lines an
// earlier reading of the file may have given already: those above the last line given (a last line
// without its line feed given before included; after a rewrite in place, the last line given of the
// file as it was), and every line of a reading that began again at the top. The lines past that are
// new to the store, or the echo of its own appends. Shared by the store and its watcher.
class SessionLogReadings
{
public:
    // Readings that begin at `start`. nothingGivenYet: no line of the log has reached the store
    // before, so that the first reading's lines are all unseen; otherwise the first reading counts
    // all of its lines as read again.
    SessionLogReadings(SessionLogCursor start, bool nothingGivenYet);

    // Reads the log at the path on (see SessionLogCursor::readOn), with firstUnseen set, and lets
    // the result wait behind those read before it. Waits while another thread reads. Throws Error
    // when the log cannot be read; nothing waits then, and the next reading begins where this one
    // would have.
    void readOn(const QString &path);

    // The readings that wait, oldest first; they wait no more.
    QList<SessionLogSnapshot> takeWaiting();

private:
    QMutex m_mutex; // one reading at a time, and the order they wait in
    SessionLogCursor m_cursor;
    // Whether m_linesGiven counts the lines of the log that readings gave: not before the first
    // reading of readings that began not knowing, nor after one that gave up.
    bool m_knowsWhatWasGiven;
    // How many lines from the top the readings of the file gave, at most, also before it was
    // written anew in place: a decoded last line without its line feed counts, though the next
    // reading reads it again.
    qsizetype m_linesGiven = 0;
    QList<SessionLogSnapshot> m_waiting;
};
