#include "Services/Session/SessionLogGivenLines.h"

#include "Extensions/Error.h"

void SessionLogGivenLines::countFirstShown(const SessionLogSnapshot &reading)
{
    for (qsizetype i = 0; i < reading.decoded.size(); ++i) {
        const auto &[position, event] = reading.decoded[i];
        if (position >= reading.firstUnseen)
            ++countOf(event, reading.lineDigests[i]).given;
    }
}

void SessionLogGivenLines::countReadWhole(const SessionLogSnapshot &reading)
{
    const quint32 counting = ++m_countings;
    for (qsizetype i = 0; i < reading.decoded.size(); ++i)
        seeIn(countOf(reading.decoded[i].second, reading.lineDigests[i]), counting);
    // The store has now taken each kind from the log as often as the reading shows it, however
    // often it was given before: what it holds beyond that waits for its line, and takes up the
    // next copy of it that a reading gives.
    for (Count &count : m_given)
        count.given = count.seenIn == counting ? count.seen : 0;
    m_countsEveryLine = true;
}

SessionLogSnapshot SessionLogGivenLines::decodeStanding(const SessionLogSnapshot &overtaken)
{
    const SessionLogSnapshot::Standing &standing = overtaken.standing;
    SessionLogSnapshot given;
    given.lineCount = overtaken.lineCount;
    given.firstUnseen = 0;
    if (!m_countsEveryLine) {
        given.start = SessionLogSnapshot::Start::atTheTop;
        for (const SessionLogSnapshot::Standing::Line &line : standing.lines) {
            try {
                const QByteArrayView bytes = standing.bytesOf(line);
                given.decoded.append({line.position, m_decoder.decode(bytes)});
                given.lineDigests.append(SessionStoreLogReader::lineDigest(bytes));
            } catch (const Error &) {
                // a line that does not decode gives nothing, as in any reading
            }
        }
        countReadWhole(given);
        return given;
    }
    given.start = SessionLogSnapshot::Start::whereTheLastEnded;
    const quint32 counting = ++m_countings;
    for (const SessionLogSnapshot::Standing::Line &line : standing.lines) {
        const QByteArrayView bytes = standing.bytesOf(line);
        const std::uint64_t digest = SessionStoreLogReader::lineDigest(bytes);
        std::optional<SessionEvent> event;
        Count *count = countOf(bytes, digest, event);
        if (!count)
            continue;
        if (seeIn(*count, counting) <= count->given)
            continue;
        try {
            if (!event)
                event = m_decoder.decode(bytes); // it decoded when its kind was told
        } catch (const Error &) {
            continue;
        }
        given.decoded.append({line.position, *event});
        given.lineDigests.append(digest);
        count->given = count->seen;
    }
    return given;
}

qint32 SessionLogGivenLines::seeIn(Count &count, quint32 counting)
{
    if (count.seenIn != counting)
        count = {count.given, 0, counting};
    return ++count.seen;
}

SessionLogGivenLines::Count *SessionLogGivenLines::knownCount(std::uint64_t lineDigest)
{
    // Mostly a line written as its event's own line, or one told before: found without writing
    // the event out again.
    if (const auto found = m_given.find(lineDigest); found != m_given.end())
        return &*found;
    if (const auto known = m_kindOfLine.constFind(lineDigest); known != m_kindOfLine.cend())
        return &m_given[*known];
    return nullptr;
}

SessionLogGivenLines::Count &SessionLogGivenLines::countOfNewLine(const SessionEvent &event, std::uint64_t lineDigest)
{
    std::uint64_t kind = lineDigest;
    try {
        kind = SessionStoreLogReader::lineDigest(m_encoder.encode(event));
    } catch (const Error &) {
        // an event that has no line of its own is told by the line it was read from
    }
    if (kind != lineDigest)
        m_kindOfLine.insert(lineDigest, kind);
    return m_given[kind];
}

SessionLogGivenLines::Count &SessionLogGivenLines::countOf(const SessionEvent &event, std::uint64_t lineDigest)
{
    if (Count *known = knownCount(lineDigest))
        return *known;
    return countOfNewLine(event, lineDigest);
}

SessionLogGivenLines::Count *SessionLogGivenLines::countOf(QByteArrayView line, std::uint64_t lineDigest,
                                                           std::optional<SessionEvent> &decoded)
{
    if (Count *known = knownCount(lineDigest))
        return known;
    try {
        decoded = m_decoder.decode(line);
    } catch (const Error &) {
        return nullptr;
    }
    return &countOfNewLine(*decoded, lineDigest);
}
