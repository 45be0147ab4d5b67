#pragma once

#include "Models/SessionEvent.h"
#include "Models/SessionEventDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <limits>

// What one reload of a watched log found.
struct SessionLogSnapshot
{
    // Lines counted as seen. A last line without its line feed that does not decode yet is not
    // counted: an agent's line caught half-written is read again at the next reload.
    qsizetype lineCount = 0;
    // The lines that decode, with their position in the file (counted from 0).
    QList<std::pair<qsizetype, SessionEvent>> decoded;
    // For each decoded line, the digest of its bytes (SessionStoreLogReader::lineDigest).
    QList<std::uint64_t> lineDigests;
    // How the reading began: on from where the last one ended, or again at the top of the log (another
    // file, or one written anew); or a rewrite overtook it each time it began again, and it decoded
    // nothing: `standing` then holds what it read (SessionLogReadings decodes what is new of it).
    enum class Start { whereTheLastEnded, atTheTop, overtaken };
    Start start = Start::whereTheLastEnded;
    // In a reading on from where the last ended, the lines above this position were given by an
    // earlier reading and are read again (see SessionLogReadings); all of them, until it is known.
    qsizetype firstUnseen = std::numeric_limits<qsizetype>::max();

    // The complete lines that stood in their places through an overtaken reading: those its last two
    // attempts read alike, at the same offsets, between line feeds at the same offsets.
    struct Standing
    {
        QByteArray read; // the log as the last attempt read it
        struct Line
        {
            qsizetype position; // counted as in `decoded`
            qsizetype offset;
            qsizetype length; // without its line feed
        };
        QList<Line> lines;

        QByteArrayView bytesOf(const Line &line) const { return QByteArrayView(read).sliced(line.offset, line.length); }
    };
    Standing standing;
};

// Reading of whole logs. A line is a non-empty run of bytes between line feeds; a last run
// without a final line feed is a line too.
namespace SessionStoreLogReader {

QList<QByteArrayView> splitLines(QByteArrayView contents);

// The file's bytes; throws Error when it cannot be read.
QByteArray readFile(const QString &path);

// Every line decoded in order; throws the first failing line's error.
QList<SessionEvent> decodeAll(const QByteArray &contents, const SessionEventDecoder &decoder);

// Every line that decodes, with its position and digest; lines that do not decode are left out.
SessionLogSnapshot snapshot(const QByteArray &contents);

// A digest of a line's bytes (without its line feed), wide enough that two different lines
// practically never share one.
std::uint64_t lineDigest(QByteArrayView line);

} // namespace SessionStoreLogReader
