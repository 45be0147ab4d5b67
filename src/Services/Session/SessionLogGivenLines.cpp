#include "Services/Session/SessionLogGivenLines.h"

#include "Extensions/Error.h"

void SessionLogGivenLines::countFirstShown(const SessionLogSnapshot &reading)
{
    for (qsizetype i = 0; i < reading.decoded.size(); ++i) {
        const auto &[position, event] = reading.decoded[i];
        if (position >= reading.firstUnseen)
            ++m_given[kindOf(event, reading.lineDigests[i])].given;
    }
}

void SessionLogGivenLines::countReadWhole(const SessionLogSnapshot &reading)
{
    QHash<std::uint64_t, qint32> held;
    for (qsizetype i = 0; i < reading.decoded.size(); ++i)
        ++held[kindOf(reading.decoded[i].second, reading.lineDigests[i])];
    for (auto kind = held.cbegin(); kind != held.cend(); ++kind) {
        qint32 &given = m_given[kind.key()].given;
        given = qMax(given, kind.value());
    }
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
    const quint32 reading = ++m_overtakenReadings; // from 1: a count made but not yet seen holds 0
    for (const SessionLogSnapshot::Standing::Line &line : standing.lines) {
        const QByteArrayView bytes = standing.bytesOf(line);
        const std::uint64_t digest = SessionStoreLogReader::lineDigest(bytes);
        std::optional<SessionEvent> event;
        Count *count = countOf(bytes, digest, event);
        if (!count)
            continue;
        if (count->seenIn != reading)
            *count = {count->given, 0, reading};
        if (++count->seen <= count->given)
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

std::uint64_t SessionLogGivenLines::kindOf(const SessionEvent &event, std::uint64_t lineDigest)
{
    // A line told before is not written out again: a log read whole anew is mostly such lines.
    if (m_given.contains(lineDigest))
        return lineDigest;
    if (const auto known = m_kindOfLine.constFind(lineDigest); known != m_kindOfLine.cend())
        return *known;
    std::uint64_t kind = lineDigest;
    try {
        kind = SessionStoreLogReader::lineDigest(m_encoder.encode(event));
    } catch (const Error &) {
        return kind; // an event that has no line of its own is told by the line it was read from
    }
    if (kind != lineDigest)
        m_kindOfLine.insert(lineDigest, kind);
    return kind;
}

SessionLogGivenLines::Count *SessionLogGivenLines::countOf(QByteArrayView line, std::uint64_t lineDigest,
                                                           std::optional<SessionEvent> &decoded)
{
    // Mostly a line written as its event's own line: found at once.
    if (const auto found = m_given.find(lineDigest); found != m_given.end())
        return &*found;
    std::uint64_t kind = 0;
    if (const auto known = m_kindOfLine.constFind(lineDigest); known != m_kindOfLine.cend()) {
        kind = *known;
    } else {
        try {
            decoded = m_decoder.decode(line);
        } catch (const Error &) {
            return nullptr;
        }
        kind = kindOf(*decoded, lineDigest);
    }
    return &m_given[kind];
}
