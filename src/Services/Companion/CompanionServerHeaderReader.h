#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// Reads a request header while its bytes arrive: each read decodes (as UTF-8) and splits into
// lines only the bytes that came with it, and keeps the few header values the server uses. A
// header may be 25 MB of millions of lines; read at the end in one go it would hold the main
// thread far too long.
class CompanionServerHeaderReader
{
public:
    // The first line and the first value of each header the server looks at.
    struct Fields
    {
        QString requestLine;
        std::optional<QString> contentLength;
        std::optional<QString> pairCode;
        std::optional<QString> filename;
    };

    // Reads buffer from where the last read stopped up to available, all of which are header
    // bytes. isHeaderEnd: available is just after the header's closing CR LF CR LF.
    void read(const QByteArray &buffer, qsizetype available, bool isHeaderEnd);

    // False once the bytes read are not UTF-8; nothing more is read then.
    bool isValidUtf8() const { return m_isValidUtf8; }
    const Fields &fields() const { return m_fields; }

    // Where the next CR LF at or after from starts, or -1.
    static qsizetype indexOfLineBreak(QStringView text, qsizetype from);
    // The value of one header line if its name, lower-cased, is wantedLower.
    static std::optional<QString> lineValue(QStringView line, const QString &wantedLower);

private:
    void readLines();
    void readLine(QStringView line);

    bool m_isValidUtf8 = true;
    qsizetype m_decodedBytes = 0;  // bytes of the buffer already decoded
    QString m_pendingText;         // decoded text after the last complete line
    qsizetype m_lineBreakSearchFrom = 0;
    bool m_hasRequestLine = false;
    Fields m_fields;
};
