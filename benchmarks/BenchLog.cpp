// Figures of the session record on this machine, one JSON line each:
//   {"figure":NAME,"events":N,"ms":VALUE}
// append_median / append_p99: one durable append (write + fsync), per event;
// reload: full read and decode of the log; read_on_median / read_on_p99: a reading of the log on
// from where the last ended after one more line was appended, as the watcher reads on its thread;
// read_whole: the watcher's first reading, of the whole log; read_edited_median / read_edited_p99: a
// reading after one more line was appended while another thread edits bytes far up without a pause;
// markdown: the transcript of its events; dedup: the de-duplicated event view.
// Usage: pallwyn-bench-log [folder for the logs]

#include "Models/SessionEventEncoder.h"
#include "Services/Session/EventTransforms.h"
#include "Services/Session/SessionLogReadings.h"
#include "Services/Session/MarkdownGenerator.h"
#include "Services/Session/SessionStore.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char *const kWords[] = {"the", "release", "ships", "on",    "friday", "after",   "we",
                              "fix", "login",   "bug",   "agent", "reads",  "session", "log",
                              "and", "writes",  "notes", "for",   "team",   "review"};

// Mostly speech from both sources, with notes and images in between, like a real session.
SessionEvent sampleEvent(int index)
{
    const QString timestamp = QStringLiteral("2026-03-05T14:%1:%2Z")
                                  .arg((index / 60) % 60, 2, 10, QLatin1Char('0'))
                                  .arg(index % 60, 2, 10, QLatin1Char('0'));
    if (index == 0) {
        SessionStartEvent start;
        start.timestamp = timestamp;
        start.title = start.topic = QStringLiteral("Bench");
        start.audioSource = QStringLiteral("System Default");
        start.hushengineModel = QStringLiteral("openai_whisper-base");
        start.language = QStringLiteral("en");
        return start;
    }
    if (index % 25 == 0)
        return UserNoteEvent{QStringLiteral("user_note"), timestamp, QStringLiteral("note %1").arg(index)};
    if (index % 97 == 0)
        return ScreenshotEvent{QStringLiteral("screenshot"), timestamp,
                               QStringLiteral("screenshot_%1.png").arg(index)};
    QStringList words;
    for (int w = 0; w < 12; ++w)
        words << QString::fromLatin1(kWords[(index * 7 + w * (index % 5 + 1)) % 20]);
    TranscriptionChunkEvent chunk;
    chunk.timestamp = timestamp;
    chunk.text = words.join(QLatin1Char(' '));
    chunk.confidence = 0.5 + (index % 50) / 100.0;
    chunk.source = index % 3 == 0 ? AudioSource::device : AudioSource::mic;
    return chunk;
}

// The best of three runs, so that one disturbance does not stand for the figure.
double bestOfThree(const std::function<void()> &work)
{
    double best = millisecondsOf(work);
    for (int run = 1; run < 3; ++run)
        best = std::min(best, millisecondsOf(work));
    return best;
}

// Readings of a log that grows by one line before each, as another process appends it.
void readingsOn(const QString &log, int count)
{
    SessionLogReadings readings(SessionLogCursor(SessionLogCursor::fileAt(log).value_or(SessionLogCursor::File{})),
                                SessionLogReadings::FirstReading::onFromTheStart);
    readings.readOn(log);
    readings.takeWaiting();
    QFile file(log);
    if (!file.open(QIODevice::Append))
        return;
    const SessionEventEncoder encoder;
    std::vector<double> readMs;
    for (int i = 0; i < 50; ++i) {
        file.write(encoder.encode(sampleEvent(count + i)) + '\n');
        file.flush();
        readMs.push_back(millisecondsOf([&] { readings.readOn(log); }));
        readings.takeWaiting();
    }
    printFigure("read_on_median", count, percentile(readMs, 0.5));
    printFigure("read_on_p99", count, percentile(readMs, 0.99));
}

// The watcher's first reading, which reads the log whole, its lines matched with what the list holds.
void readingWhole(const QString &log, int count)
{
    const auto file = SessionLogCursor::fileAt(log).value_or(SessionLogCursor::File{});
    printFigure("read_whole", count, bestOfThree([&] {
                    SessionLogReadings readings{SessionLogCursor(file),
                                                SessionLogReadings::FirstReading::asOfALogWrittenAnew};
                    readings.readOn(log);
                }));
}

// Readings while an agent rewrites eight bytes of the log's first line in place without a pause, a
// line appended before each.
void readingsWhileEdited(const QString &log, int count)
{
    SessionLogReadings readings(SessionLogCursor(SessionLogCursor::fileAt(log).value_or(SessionLogCursor::File{})),
                                SessionLogReadings::FirstReading::onFromTheStart);
    readings.readOn(log);
    readings.takeWaiting();
    const qint64 editAt = 20; // within the first line's timestamp and keys: the bytes change, the length not
    std::atomic<bool> editing = true;
    std::thread agent([&] {
        QFile edited(log);
        if (!edited.open(QIODevice::ReadWrite))
            return;
        for (quint64 edit = 0; editing; ++edit) {
            const QByteArray bytes = QByteArray::number(edit % 100000000).rightJustified(8, '0');
            while (::pwrite(edited.handle(), bytes.constData(), bytes.size(), editAt) < 0 && errno == EINTR) {
            }
        }
    });
    QFile file(log);
    std::vector<double> readMs;
    if (file.open(QIODevice::Append)) {
        const SessionEventEncoder encoder;
        for (int i = 0; i < 20; ++i) {
            file.write(encoder.encode(sampleEvent(count + 50 + i)) + '\n');
            file.flush();
            readMs.push_back(millisecondsOf([&] { readings.readOn(log); }));
            readings.takeWaiting();
        }
    }
    editing = false;
    agent.join();
    printFigure("read_edited_median", count, percentile(readMs, 0.5));
    printFigure("read_edited_p99", count, percentile(readMs, 0.99));
}

void benchmark(const QString &folder, int count)
{
    const QString name = QStringLiteral("bench-%1").arg(count);
    SessionStore store;
    store.openSession(folder + QStringLiteral("/sessions/B/") + name,
                      folder + QStringLiteral("/data/B/") + name);
    std::vector<double> appendMs;
    appendMs.reserve(count);
    for (int i = 0; i < count; ++i) {
        const SessionEvent event = sampleEvent(i);
        appendMs.push_back(millisecondsOf([&] { store.appendEvent(event); }));
    }
    store.closeSession();
    printFigure("append_median", count, percentile(appendMs, 0.5));
    printFigure("append_p99", count, percentile(appendMs, 0.99));

    const QString log = SessionStore::resolveJsonlURL(folder + QStringLiteral("/data/B/") + name);
    QList<SessionEvent> events;
    printFigure("reload", count, bestOfThree([&] { events = store.loadEvents(log); }));
    if (events.size() != count)
        std::fprintf(stderr, "read %lld events of %d\n", static_cast<long long>(events.size()), count);

    readingsOn(log, count);
    readingWhole(log, count);
    readingsWhileEdited(log, count);

    const MarkdownGenerator generator;
    QString markdown;
    printFigure("markdown", count,
                bestOfThree([&] { markdown = generator.generate(events, QStringLiteral("d.jsonl")); }));
    QList<SessionEvent> shown;
    printFigure("dedup", count, bestOfThree([&] {
                    shown = EventTransforms::deduplicated(events, recordedLanguage(events),
                                                          EventTransforms::kTranscriptWindow);
                }));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    for (const int count : {1000, 10000, 100000})
        benchmark(folder, count);
    return 0;
}
