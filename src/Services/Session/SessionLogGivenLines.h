#pragma once

#include "Models/SessionEventDecoder.h"
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QHash>
#include <cstdint>
#include <optional>

// How many events of each kind the store took from one log as it now stands (events it held that a
// line of the log matched, and events it added for a line), so that a reading that decodes nothing
// up front (one that an agent's edits kept overtaking) can tell which of the lines that stood
// through it are new: a line the store took as often as the log now holds it is not decoded again.
// A line shown for the first time is taken once, matched with an event that waits for its line or
// added; after a reading of the whole log, each kind was taken as often as that reading shows it.
// Lines of one kind are those of equal events, however they are written: one the agent wrote anew
// with other spacing or key order is the line the store holds already. Used under the readings' lock.
class SessionLogGivenLines
{
public:
    // countsEveryLine: whether every line the store holds was counted here (none held yet); until
    // it is, a reading that stood is given whole, for the store to match with what it holds.
    explicit SessionLogGivenLines(bool countsEveryLine) : m_countsEveryLine(countsEveryLine) {}

    // A reading on from the last: its lines from `firstUnseen` on reach the store for the first time.
    void countFirstShown(const SessionLogSnapshot &reading);
    // A reading of the whole log, which the store matches one for one with what it holds: it then
    // took each kind from the log exactly as often as the reading shows it.
    void countReadWhole(const SessionLogSnapshot &reading);
    // The lines of an overtaken reading that stood through it, decoded: all of them while not every
    // line is counted (a reading from the top), else only those of a kind the log now holds more
    // often than the store took it (lines shown for the first time). Counts what it gives.
    SessionLogSnapshot decodeStanding(const SessionLogSnapshot &overtaken);

private:
    // Of one kind of line: how many the store took from the log, and how many the reading being
    // counted has come upon so far (from 0 again for each). Narrow: there are as many as kinds of
    // lines.
    struct Count
    {
        qint32 given = 0;
        qint32 seen = 0;
        quint32 seenIn = 0; // the counting that `seen` is of; 0 for none
    };

    // One more line of the count's kind seen in this counting; how many so far.
    static qint32 seeIn(Count &count, quint32 counting);
    // The counts of the kind of a decoded line, whose kind is the digest of the line its event is
    // written as.
    Count &countOf(const SessionEvent &event, std::uint64_t lineDigest);
    // The counts of a line already told (by its bytes); none for a line not told yet.
    Count *knownCount(std::uint64_t lineDigest);
    // The counts of the kind of a decoded line not told yet, told now.
    Count &countOfNewLine(const SessionEvent &event, std::uint64_t lineDigest);
    // The counts of the kind of a line standing in an overtaken reading, told from its bytes and
    // decoding it only where they are not known; none when it does not decode.
    Count *countOf(QByteArrayView line, std::uint64_t lineDigest, std::optional<SessionEvent> &decoded);

    bool m_countsEveryLine;
    QHash<std::uint64_t, Count> m_given; // by kind
    quint32 m_countings = 0; // of whole and overtaken readings
    // The kind of each line given that is not written as its event's own line (by another writer,
    // or with other spacing): keyed by the digest of its bytes.
    QHash<std::uint64_t, std::uint64_t> m_kindOfLine;
    SessionEventDecoder m_decoder;
    SessionEventEncoder m_encoder;
};
