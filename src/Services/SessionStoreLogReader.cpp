#include "Services/SessionStoreLogReader.h"

#include "Extensions/Error.h"

#include <QFile>

namespace SessionStoreLogReader {

QList<QByteArrayView> splitLines(QByteArrayView contents)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < contents.size()) {
        qsizetype end = contents.indexOf('\n', start);
        if (end < 0)
            end = contents.size();
        if (end > start)
            lines.append(contents.sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("POSIX"), static_cast<int>(file.error()),
                    QStringLiteral("The log “%1” could not be read: %2").arg(path, file.errorString()));
    return file.readAll();
}

QList<SessionEvent> decodeAll(const QByteArray &contents, const SessionEventDecoder &decoder)
{
    QList<SessionEvent> events;
    const QList<QByteArrayView> lines = splitLines(contents);
    events.reserve(lines.size());
    for (const QByteArrayView line : lines)
        events.append(decoder.decode(line));
    return events;
}

SessionLogSnapshot snapshot(const QByteArray &contents)
{
    const SessionEventDecoder decoder;
    const QList<QByteArrayView> lines = splitLines(contents);
    SessionLogSnapshot result;
    result.lineCount = lines.size();
    result.decoded.reserve(lines.size());
    for (qsizetype position = 0; position < lines.size(); ++position) {
        try {
            result.decoded.append({position, decoder.decode(lines[position])});
        } catch (const Error &) {
            const bool isUnfinishedLastLine = position == lines.size() - 1 && !contents.endsWith('\n');
            if (isUnfinishedLastLine)
                result.lineCount = position;
        }
    }
    return result;
}

} // namespace SessionStoreLogReader
