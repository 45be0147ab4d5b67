#include "Services/Companion/CompanionServerHeaderReader.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
bool isHorizontalWhitespace(QChar c)
{
    if (c.unicode() < 0x80) // the only space separator in ASCII is the space itself
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isHorizontalWhitespace(text[start]))
        ++start;
    while (end > start && isHorizontalWhitespace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Splits a header line at its first ":" into name and value, leaving out empty parts: a line that
// starts with colons loses them, and a line with nothing after its colon gives one part only
// (no pair).
std::optional<std::pair<QStringView, QStringView>> splitAtFirstColon(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && line[start] == u':')
        ++start;
    const qsizetype colon = line.indexOf(u':', start);
    if (colon < 0 || colon + 1 == line.size())
        return std::nullopt;
    return std::make_pair(line.mid(start, colon - start), line.mid(colon + 1));
}

// Whether a header name, lower-cased, equals wantedLower. A header may hold millions of lines:
// names made of ASCII are compared in place instead of through a lower-case copy of each.
bool nameEquals(QStringView name, const QString &wantedLower)
{
    const bool isAscii = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!isAscii)
        return name.toString().toLower() == wantedLower;
    if (name.size() != wantedLower.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != wantedLower[i].unicode())
            return false;
    }
    return true;
}

// Where the bytes from..available can be cut so that no UTF-8 sequence is split: after the last
// ASCII byte or before the last lead byte among the last four. If none of those four bytes can
// start a sequence they are not UTF-8 anyway (a sequence has at most three continuation bytes),
// and all are read.
qsizetype sequenceBoundary(const QByteArray &buffer, qsizetype from, qsizetype available)
{
    for (qsizetype i = available - 1; i >= std::max(from, available - 4); --i) {
        const uchar byte = uchar(buffer[i]);
        if (byte < 0x80)
            return i + 1;
        if ((byte & 0xC0) != 0x80)
            return i;
    }
    return available;
}
} // namespace

void CompanionServerHeaderReader::read(const QByteArray &buffer, qsizetype available, bool isHeaderEnd)
{
    if (!m_isValidUtf8)
        return;
    const qsizetype end = isHeaderEnd ? available : sequenceBoundary(buffer, m_decodedBytes, available);
    if (end <= m_decodedBytes)
        return;
    // Cut between whole sequences, the pieces decode to the same text, and with the same errors,
    // as the whole header would.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(QByteArrayView(buffer.constData() + m_decodedBytes, end - m_decodedBytes));
    if (decoder.hasError()) {
        m_isValidUtf8 = false;
        m_pendingText.clear();
        return;
    }
    m_decodedBytes = end;
    m_pendingText += text;
    readLines();
}

void CompanionServerHeaderReader::readLines()
{
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype lineBreak = indexOfLineBreak(m_pendingText, m_lineBreakSearchFrom);
        if (lineBreak < 0)
            break;
        readLine(QStringView(m_pendingText).mid(lineStart, lineBreak - lineStart));
        lineStart = lineBreak + 2;
        m_lineBreakSearchFrom = lineStart;
    }
    m_pendingText.remove(0, lineStart);
    // The unfinished line has been searched, but for a last CR whose LF may come with the next read.
    m_lineBreakSearchFrom = std::max<qsizetype>(0, m_pendingText.size() - 1);
}

void CompanionServerHeaderReader::readLine(QStringView line)
{
    static const QString kContentLength = QStringLiteral("content-length");
    static const QString kPairCode = QStringLiteral("x-pair-code");
    static const QString kFilename = QStringLiteral("x-filename");
    if (!m_hasRequestLine) {
        m_fields.requestLine = line.toString();
        m_hasRequestLine = true;
    }
    const auto parts = splitAtFirstColon(line);
    if (!parts)
        return;
    const QStringView name = trimmedHorizontally(parts->first);
    // The first line of each name wins.
    const auto take = [&](std::optional<QString> &field, const QString &wantedLower) {
        if (!field && nameEquals(name, wantedLower))
            field = trimmedHorizontally(parts->second).toString();
    };
    take(m_fields.contentLength, kContentLength);
    take(m_fields.pairCode, kPairCode);
    take(m_fields.filename, kFilename);
}

// (A search for the lone CR is quicker than one for the pair, which counts in a header of
// millions of lines.)
qsizetype CompanionServerHeaderReader::indexOfLineBreak(QStringView text, qsizetype from)
{
    for (qsizetype at = text.indexOf(u'\r', from); at >= 0; at = text.indexOf(u'\r', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == u'\n')
            return at;
    }
    return -1;
}

std::optional<QString> CompanionServerHeaderReader::lineValue(QStringView line, const QString &wantedLower)
{
    const auto parts = splitAtFirstColon(line);
    if (parts && nameEquals(trimmedHorizontally(parts->first), wantedLower))
        return trimmedHorizontally(parts->second).toString();
    return std::nullopt;
}
