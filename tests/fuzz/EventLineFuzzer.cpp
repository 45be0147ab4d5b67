// Fuzz target: the bytes of a session's event log as an agent, a script or a torn write may leave
// them. The log is read as the watcher reads it; every line that decodes must encode again as one
// line that decodes to the same event, and encoding what it reads back gives the same bytes.
#include "FuzzCheck.h"

#include "Extensions/Error.h"
#include "Models/SessionEventDecoder.h"
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStoreLogReader.h"

#include <QStringDecoder>
#include <cstdint>

namespace {

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// One line of the log: no line break or other control byte may escape into it.
bool isOneLine(const QByteArray &line)
{
    return std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

void checkRoundTrip(const SessionEvent &event)
{
    const SessionEventEncoder encoder;
    const SessionEventDecoder decoder;
    QByteArray line;
    try {
        line = encoder.encode(event);
    } catch (const Error &) {
        FUZZ_CHECK(!"an event that was read cannot be written again");
    }
    FUZZ_CHECK(line.startsWith('{') && line.endsWith('}'));
    FUZZ_CHECK(isOneLine(line));
    FUZZ_CHECK(isValidUtf8(line));
    SessionEvent again;
    try {
        again = decoder.decode(line);
    } catch (const Error &) {
        FUZZ_CHECK(!"a written line does not read back");
    }
    FUZZ_CHECK(again == event);
    FUZZ_CHECK(again.id() == event.id());
    FUZZ_CHECK(encoder.encode(again) == line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    const SessionLogSnapshot snapshot = SessionStoreLogReader::snapshot(contents);
    const qsizetype lineCount = SessionStoreLogReader::splitLines(contents).size();
    FUZZ_CHECK(snapshot.lineCount == lineCount || snapshot.lineCount == lineCount - 1);
    QList<SessionEvent> events;
    for (const auto &[position, event] : snapshot.decoded) {
        FUZZ_CHECK(position >= 0 && position < lineCount);
        checkRoundTrip(event);
        events.append(event);
    }
    (void)recordedLanguage(events);
    return 0;
}
