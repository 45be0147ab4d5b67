#pragma once

#include "Models/SessionEvent.h"
#include "Models/SessionEventDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <limits>

// What one reload of a watched log found.
struct SessionLogSnapshot
{
    // Lines counted as seen. A last line without its line feed that does not decode yet is not
    // counted: an agent's line caught half-written is read again at the next reload.
    qsizetype lineCount = 0;
    // The lines that decode, with their position in the file (counted from 0).
    QList<std::pair<qsizetype, SessionEvent>> decoded;
    // How the reading began: on from where the last one ended, or again at the top of the log (another
    // file, or one written anew); or it gave up, overtaken by a rewrite each time, and gave nothing.
    enum class Start { whereTheLastEnded, atTheTop, gaveUp };
    Start start = Start::whereTheLastEnded;
    // In a reading on from where the last ended, the lines above this position were given by an
    // earlier reading and are read again (see SessionLogReadings); all of them, until it is known.
    qsizetype firstUnseen = std::numeric_limits<qsizetype>::max();
};

// Reading of whole logs. A line is a non-empty run of bytes between line feeds; a last run
// without a final line feed is a line too.
namespace SessionStoreLogReader {

QList<QByteArrayView> splitLines(QByteArrayView contents);

// The file's bytes; throws Error when it cannot be read.
QByteArray readFile(const QString &path);

// Every line decoded in order; throws the first failing line's error.
QList<SessionEvent> decodeAll(const QByteArray &contents, const SessionEventDecoder &decoder);

// Every line that decodes, with its position; lines that do not decode are left out.
SessionLogSnapshot snapshot(const QByteArray &contents);

} // namespace SessionStoreLogReader
