// Figures of a long session in a headless application state on the real session store, one JSON
// line each: {"figure":NAME,"events":N,"ms":VALUE}
// view_refresh_median / view_refresh_p99: reading the de-duplicated event view after one new event
// (a confirmed segment, or an agent's note appended from outside); finalize: the end event and
// Session.md; rename: the same with both folders moved. The speech comes from a scripted engine.
// Usage: pallwyn-bench-session [events, default 10000]

#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStore.h"
#include "support/AppStateHarness.h"

#include "BenchFigures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const char *const kWords[] = {"the", "release", "ships", "on",    "friday", "after",   "we",
                              "fix", "login",   "bug",   "agent", "reads",  "session", "log",
                              "and", "writes",  "notes", "for",   "team",   "review"};

// Twelve different words, so that the transcription filters let the sentence through.
QString sentence(int index)
{
    QStringList words;
    for (int w = 0; w < 12; ++w)
        words << QString::fromLatin1(kWords[(index * 7 + w * 3) % 20]);
    return words.join(QLatin1Char(' '));
}

// Mostly speech from both sources, with typed notes and an agent's notes in between.
SessionEvent sampleEvent(int index)
{
    if (index % 25 == 0)
        return UserNoteEvent{QStringLiteral("user_note"), sampleTimestamp(index), QStringLiteral("note %1").arg(index)};
    if (index % 40 == 1)
        return AgentNoteEvent{QStringLiteral("agent_note"), sampleTimestamp(index), QStringLiteral("agent note %1").arg(index),
                              QStringLiteral("claude")};
    TranscriptionChunkEvent chunk;
    chunk.timestamp = sampleTimestamp(index);
    chunk.text = sentence(index);
    chunk.confidence = 0.5 + (index % 50) / 100.0;
    chunk.source = index % 3 == 0 ? AudioSource::device : AudioSource::mic;
    return chunk;
}

// Appends the lines to the session's log as another process would, and waits until the store's
// watcher has brought them into the event list.
void appendFromOutside(AppStateHarness &app, int first, int count)
{
    const SessionEventEncoder encoder;
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += encoder.encode(sampleEvent(i)) + '\n';
    const qsizetype expected = app->sessionStore()->events().size() + count;
    QFile log(SessionStore::resolveJsonlURL(app->currentSession()->dataDirectory));
    if (!log.open(QIODevice::Append) || log.write(lines) != lines.size())
        std::fprintf(stderr, "the log could not be appended to\n");
    log.close();
    if (!app.waitFor([&] { return app->sessionStore()->events().size() >= expected; }))
        std::fprintf(stderr, "the store did not pick up the outside lines\n");
}

// A session of `count` events, stopped with its sheet up.
void recordLongSession(AppStateHarness &app, int count, const QString &title)
{
    app.startSession(title, QStringLiteral("Bench"));
    appendFromOutside(app, 1, count - 1);
}

void benchmarkViewAndFinalize(int count)
{
    AppStateHarness app;
    app.loadModel();
    recordLongSession(app, count, QStringLiteral("Bench"));
    app->events(); // the first reading walks the whole list

    std::vector<double> refresh;
    for (int i = 0; i < 200; ++i) {
        if (i % 10 == 9)
            appendFromOutside(app, count + i, 1);
        else
            app.speak(sentence(count + i * 13));
        refresh.push_back(millisecondsOf([&] { app->events(); }));
    }
    const qsizetype events = app->sessionStore()->events().size();
    printFigure("view_refresh_median", events, percentile(refresh, 0.5));
    printFigure("view_refresh_p99", events, percentile(refresh, 0.99));

    app->stopSession();
    printFigure("finalize", app->sessionStore()->events().size(), millisecondsOf([&] { app->finalizeSession(); }));
}

void benchmarkRename(int count)
{
    AppStateHarness app;
    app.loadModel();
    recordLongSession(app, count, QStringLiteral("Bench"));
    app->stopSession();
    printFigure("rename", app->sessionStore()->events().size(),
                millisecondsOf([&] { app->renameSession(QStringLiteral("Renamed"), QStringLiteral("Work")); }));
}

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own: the harness clears them.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    benchmarkViewAndFinalize(count);
    benchmarkRename(count);
    return 0;
}
