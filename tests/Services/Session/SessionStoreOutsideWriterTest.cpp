#include "support/SessionEventPrinter.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"

#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// An agent in another process, written the way the data folder's CLAUDE.md tells agents to:
// open for appending, write one line, close; its notes share seconds, so many share an id. Halfway
// it waits for a line of the store's, so that the two writers take turns at least once whatever
// the machine's pace.
const char kAgentScript[] = R"PY(
import json, sys, time, datetime
path, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    if i == count // 2:
        deadline = time.monotonic() + 60
        while '"user_note"' not in open(path, encoding="utf-8").read():
            if time.monotonic() > deadline:
                sys.exit("no line of the store's came")
            time.sleep(0.001)
    event = json.dumps({
        "type": "agent_note",
        "timestamp": datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%M:%SZ"),
        "text": "agent note %d — \u00e9\u4e2d /\"q\"" % i,
        "agent": "claude"
    })
    with open(path, "a") as f:
        f.write(event + "\n")
    time.sleep(0.001)
)PY";

TEST(SessionStoreOutsideWriter, interleavedAppendsAreAllKeptOnce)
{
    constexpr int perWriter = 400;
    QTemporaryDir root;
    SessionStore store(30ms);
    const QString data = root.path() + "/data/T/S";
    store.openSession(root.path() + "/sessions/T/S", data);
    store.startWatching(data);
    const QString log = data + "/session.jsonl";

    QProcess agent;
    agent.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kAgentScript), log, QString::number(perWriter)});
    ASSERT_TRUE(agent.waitForStarted());
    // Start once the agent writes, and keep pace with it so that the lines interleave.
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(log).size() > 0; }));
    for (int i = 0; i < perWriter; ++i) {
        store.appendEvent(UserNoteEvent{QStringLiteral("user_note"), QStringLiteral("2026-03-05T14:30:45Z"),
                                        QStringLiteral("user note %1").arg(i)});
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    if (agent.state() != QProcess::NotRunning) { // it may have ended while events were processed
        ASSERT_TRUE(agent.waitForFinished(60000));
    }
    ASSERT_EQ(agent.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();

    // Once a reload has read every line of the log, any later one reads the same lines again: what
    // the list holds now is what it keeps.
    ASSERT_TRUE(processEventsUntil([&] { return store.lastKnownLineCount() == 2 * perWriter; }));

    const QList<SessionEvent> fromFile = store.loadEvents(log); // every line decodes
    EXPECT_EQ(fromFile.size(), 2 * perWriter);

    QSet<QString> texts;
    for (const SessionEvent &event : store.events()) {
        const QString text =
            event.as<UserNoteEvent>() ? event.as<UserNoteEvent>()->text : event.as<AgentNoteEvent>()->text;
        EXPECT_FALSE(texts.contains(text)) << "twice: " << text.toStdString();
        texts.insert(text);
    }
    EXPECT_EQ(store.events().size(), 2 * perWriter);
    for (int i = 0; i < perWriter; ++i) {
        EXPECT_TRUE(texts.contains(QStringLiteral("user note %1").arg(i)));
        EXPECT_TRUE(texts.contains(QStringLiteral("agent note %1 — é中 /\"q\"").arg(i)));
    }
    // The store's own events keep their order among themselves.
    int expectedUserNote = 0;
    for (const SessionEvent &event : store.events()) {
        if (const auto *user = event.as<UserNoteEvent>()) {
            EXPECT_EQ(user->text, QStringLiteral("user note %1").arg(expectedUserNote++));
        }
    }
    // The writers did interleave: the file has the store's lines with the agent's on both sides of
    // them, so it switches between the writers at least twice (how often is in the test's output).
    int switches = 0;
    for (qsizetype i = 1; i < fromFile.size(); ++i)
        switches += fromFile[i].kind() != fromFile[i - 1].kind() ? 1 : 0;
    RecordProperty("writer_switches", switches);
    EXPECT_GE(switches, 2);
}

} // namespace
