#include "Extensions/Error.h"
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"

#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

const QString kTime = QStringLiteral("2026-03-05T14:30:45Z");

QByteArray agentLine(const QString &text, const QString &agent = QStringLiteral("claude"),
                     const QString &time = kTime)
{
    return QStringLiteral(R"({"type": "agent_note", "timestamp": "%1", "text": "%2", "agent": "%3"})")
               .arg(time, text, agent)
               .toUtf8() +
           "\n";
}

SessionEvent agentNote(const QString &text, const QString &agent = QStringLiteral("claude"))
{
    return AgentNoteEvent{QStringLiteral("agent_note"), kTime, text, agent};
}

SessionEvent note(const QString &text)
{
    return UserNoteEvent{QStringLiteral("user_note"), kTime, text};
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sets the file's times to now: a change the watcher is told of that leaves the lines as they were.
void touch(const QString &path)
{
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
}

// Runs the event loop until every call queued for the main thread before this one has run.
void runQueuedCalls()
{
    bool reached = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&reached] { return reached; }));
}

// A store with a short debounce on an open, watched session.
class SessionStoreWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&m_store, &SessionStore::eventsChanged, [this] { ++m_changes; });
        m_store.setReloadQueuedHook(countingReloads(m_reloadsMerged));
        openAndWatch(QStringLiteral("first"));
    }

    // A hook that counts the watcher's reloads into count once they are merged: it runs on the
    // watcher's thread just after a reload's result was queued for the main thread, and queues the
    // count behind that result.
    static std::function<void()> countingReloads(const std::shared_ptr<int> &count)
    {
        return [count] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [count] { ++*count; }, Qt::QueuedConnection);
        };
    }

    void openAndWatch(const QString &name)
    {
        m_data = m_root.path() + "/data/T/" + name;
        m_store.openSession(m_root.path() + "/sessions/T/" + name, m_data);
        m_store.startWatching(m_data);
        ASSERT_TRUE(m_store.isWatching());
    }

    QString log() const { return m_data + "/session.jsonl"; }

    // Waits until the store has seen the file's current line count.
    bool settle(qsizetype lines)
    {
        return processEventsUntil([&] { return m_store.lastKnownLineCount() == lines; });
    }

    // Waits until the watcher has merged this many reloads in all. A write (or a touch) of the log
    // after the reloads counted so far is read by the next one.
    bool reloadsMerged(int count)
    {
        return processEventsUntil([&] { return *m_reloadsMerged >= count; });
    }

    QTemporaryDir m_root;
    SessionStore m_store{20ms};
    QString m_data;
    int m_changes = 0;
    std::shared_ptr<int> m_reloadsMerged = std::make_shared<int>(0);
};

TEST_F(SessionStoreWatcherTest, picksUpAnAgentsNote)
{
    append(log(), agentLine("hello"));
    ASSERT_TRUE(processEventsUntil([&] { return m_store.events().size() == 1; }));
    EXPECT_EQ(m_store.events().last(), agentNote("hello"));
    EXPECT_EQ(m_store.lastKnownLineCount(), 1);
}

TEST_F(SessionStoreWatcherTest, skipsLinesThatDoNotDecode)
{
    append(log(), "not json\n");
    append(log(), "{\"type\":\"agent_note\"}\n");
    ASSERT_TRUE(settle(2));
    EXPECT_TRUE(m_store.events().isEmpty());
    append(log(), agentLine("later"));
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("later")}));
}

TEST_F(SessionStoreWatcherTest, takesABurstInOneChangeInFileOrder)
{
    const int before = m_changes;
    append(log(), agentLine("one", "a") + agentLine("two", "b") + agentLine("three", "c"));
    ASSERT_TRUE(settle(3));
    ASSERT_TRUE(reloadsMerged(1));
    // Touched after the burst was read: the debounce runs out once more, and the reload that reads
    // the same lines again is merged without a change.
    touch(log());
    ASSERT_TRUE(reloadsMerged(2));
    EXPECT_EQ(m_store.events(),
              QList<SessionEvent>({agentNote("one", "a"), agentNote("two", "b"), agentNote("three", "c")}));
    EXPECT_EQ(m_changes - before, 1);
}

TEST_F(SessionStoreWatcherTest, doesNotAddItsOwnEventsTwice)
{
    m_store.appendEvent(note("mine"));
    m_store.appendEvent(note("mine too"));
    append(log(), agentLine("theirs"));
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({note("mine"), note("mine too"), agentNote("theirs")}));
}

TEST_F(SessionStoreWatcherTest, keepsDifferentNotesThatShareAnId)
{
    append(log(), agentLine("first thought"));
    ASSERT_TRUE(settle(1));
    // Same agent, same second, other text: a new note. The very same note on a line of its own
    // again: a note of its own too, as often as the log holds it.
    append(log(), agentLine("second thought"));
    append(log(), agentLine("first thought"));
    ASSERT_TRUE(settle(3));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("first thought"), agentNote("second thought"),
                                                     agentNote("first thought")}));
    // Two equal notes in one burst are both new.
    append(log(), agentLine("twice", "x") + agentLine("twice", "x"));
    ASSERT_TRUE(settle(5));
    EXPECT_EQ(m_store.events().size(), 5);
}

TEST_F(SessionStoreWatcherTest, aShrunkenLogIsTakenAsANewLog)
{
    append(log(), agentLine("a", "1") + agentLine("b", "2") + agentLine("c", "3"));
    ASSERT_TRUE(settle(3));
    ASSERT_TRUE(reloadsMerged(1));
    writeFile(log(), agentLine("only", "9")); // an agent cut the file down to one line
    ASSERT_TRUE(settle(1));                   // and the shorter log has been read
    // Its one line is not one of those seen before; a, b and c stay.
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("a", "1"), agentNote("b", "2"),
                                                     agentNote("c", "3"), agentNote("only", "9")}));
    append(log(), agentLine("d", "4") + agentLine("e", "5") + agentLine("f", "6"));
    ASSERT_TRUE(settle(4));
    EXPECT_EQ(m_store.events().mid(4),
              QList<SessionEvent>({agentNote("d", "4"), agentNote("e", "5"), agentNote("f", "6")}));
}

// The watcher's reading of the log as it was still waits for the main thread when the end of the
// session reads the log written anew in place: both are taken from, in the order they were read,
// each note once.
TEST_F(SessionStoreWatcherTest, aWaitingReadingOfTheOldLogAndOneOfTheRewrittenLogLoseNothing)
{
    QSemaphore readingsQueued;
    m_store.setReloadQueuedHook([&readingsQueued] { readingsQueued.release(); });
    m_store.startWatching(m_data);
    append(log(), agentLine("a") + agentLine("b") + agentLine("c"));
    ASSERT_TRUE(settle(3));
    while (readingsQueued.tryAcquire()) {
    }
    append(log(), agentLine("d") + agentLine("e"));
    ASSERT_TRUE(readingsQueued.tryAcquire(1, 10000)); // read, and not merged yet
    writeFile(log(), agentLine("x") + agentLine("b") + agentLine("c") + agentLine("y"));
    m_store.reloadNow(); // merges the watcher's reading of the old log first
    runQueuedCalls();
    append(log(), agentLine("z"));
    ASSERT_TRUE(processEventsUntil([&] { return m_store.events().contains(agentNote("z")); }));
    m_store.reloadNow();

    EXPECT_EQ(SessionLogFiles::sortedNoteTexts(m_store.events()),
              QStringList({"a", "b", "c", "d", "e", "x", "y", "z"}));
}

TEST_F(SessionStoreWatcherTest, aHalfWrittenLastLineIsReadAgainWhenComplete)
{
    const QByteArray line = agentLine("slowly written");
    append(log(), line.left(30));
    ASSERT_TRUE(reloadsMerged(1)); // the half line has been read
    EXPECT_EQ(m_store.lastKnownLineCount(), 0);
    append(log(), line.mid(30));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("slowly written")}));
}

TEST_F(SessionStoreWatcherTest, aCompleteLastLineWithoutLineFeedIsTaken)
{
    append(log(), agentLine("no newline").chopped(1));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("no newline")}));
}

TEST_F(SessionStoreWatcherTest, aReloadForAClosedSessionDoesNotReachTheNextOne)
{
    QSemaphore reloadsQueued;
    m_store.setReloadQueuedHook([&reloadsQueued] { reloadsQueued.release(); });
    m_store.startWatching(m_data);
    append(log(), agentLine("for the first session"));
    // The reload is read and queued for the main thread, which has not run it yet: the main thread
    // handles no event until the session is closed and the next one open.
    ASSERT_TRUE(reloadsQueued.tryAcquire(1, 10000));
    m_store.closeSession();
    openAndWatch(QStringLiteral("second"));
    runQueuedCalls();
    EXPECT_TRUE(m_store.events().isEmpty());
    append(log(), agentLine("for the second session"));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("for the second session")}));
}

TEST_F(SessionStoreWatcherTest, stopsFollowingAfterClose)
{
    // The closed session's watcher counts its reloads apart from those of the next session's.
    auto readAfterClose = std::make_shared<int>(0);
    m_store.setReloadQueuedHook(countingReloads(readAfterClose));
    m_store.startWatching(m_data);
    m_store.setReloadQueuedHook(countingReloads(m_reloadsMerged));
    m_store.closeSession();
    EXPECT_FALSE(m_store.isWatching());
    append(log(), agentLine("too late"));

    // The next session's watcher runs on the same thread with the same debounce. Its first reload
    // came after that thread had seen the closed log's change; its second one, of a write made after
    // the first, comes after the debounce of that change has run out: a reload of the closed log
    // would have been merged before it.
    openAndWatch(QStringLiteral("second"));
    append(log(), agentLine("first"));
    ASSERT_TRUE(settle(1));
    append(log(), agentLine("second"));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(*readAfterClose, 0);
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("first"), agentNote("second")}));
}

TEST_F(SessionStoreWatcherTest, survivesALogReplacedUnderIt)
{
    append(log(), agentLine("kept"));
    ASSERT_TRUE(settle(1));
    writeFile(log() + ".new", "garbage\n");
    ASSERT_TRUE(QFile::remove(log()));
    ASSERT_TRUE(QFile::rename(log() + ".new", log()));
    m_store.appendEvent(note("still recording"));
    // The store follows the new file; once its two lines have been read, the reload that could
    // have taken the store's own note again has been merged.
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote("kept"), note("still recording")}));
}

TEST_F(SessionStoreWatcherTest, takesAOneMegabyteNote)
{
    const QString big(1024 * 1024, QLatin1Char('z'));
    append(log(), agentLine(big));
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({agentNote(big)}));
}

// An agent that writes more often than the debounce still reaches the list while it writes: the
// log is read at least once a second. Its last note, written after a read, arrives as well.
TEST(SessionStoreBusyLog, isReadWhileWritesGoOn)
{
    QTemporaryDir root;
    SessionStore store(std::chrono::hours(1)); // writes that never settle, as far as the debounce goes
    const QString data = root.path() + "/data/T/busy";
    store.openSession(root.path() + "/sessions/T/busy", data);
    store.startWatching(data);
    int written = 0;
    QTimer agent;
    QObject::connect(&agent, &QTimer::timeout, [&] {
        append(data + "/session.jsonl", agentLine(QStringLiteral("note %1").arg(written++)));
    });
    agent.start(20);
    ASSERT_TRUE(processEventsUntil([&] { return !store.events().isEmpty(); }));
    EXPECT_EQ(store.events().first(), agentNote(QStringLiteral("note 0")));

    // The agent stops after a read has taken some of its notes; the ones written since are read
    // too, though the debounce never ends.
    append(data + "/session.jsonl", agentLine(QStringLiteral("note %1").arg(written++)));
    agent.stop();
    QList<SessionEvent> all;
    for (int note = 0; note < written; ++note)
        all.append(agentNote(QStringLiteral("note %1").arg(note)));
    EXPECT_TRUE(processEventsUntil([&] { return store.events().size() == written; }));
    EXPECT_EQ(store.events(), all);
}

class SessionStoreLogTest : public ::testing::Test
{
protected:
    QTemporaryDir m_root;
    SessionStore m_store{20ms};
};

TEST_F(SessionStoreLogTest, watchesTheOlderLocationWhenItIsTheOnlyLog)
{
    const QString data = m_root.path() + "/old";
    writeFile(data + "/.pallwyn/session.jsonl", "");
    EXPECT_EQ(SessionStore::resolveJsonlURL(data), data + "/.pallwyn/session.jsonl");
    m_store.startWatching(data);
    ASSERT_TRUE(m_store.isWatching());
    append(data + "/.pallwyn/session.jsonl", agentLine("old place"));
    ASSERT_TRUE(processEventsUntil([&] { return m_store.events().size() == 1; }));

    writeFile(data + "/session.jsonl", "");
    EXPECT_EQ(SessionStore::resolveJsonlURL(data), data + "/session.jsonl");
    EXPECT_EQ(SessionStore::resolveJsonlURL(m_root.path() + "/none"), m_root.path() + "/none/session.jsonl");
}

TEST_F(SessionStoreLogTest, watchingAFolderWithoutALogDoesNothing)
{
    EXPECT_NO_THROW(m_store.startWatching(m_root.path() + "/nothing"));
    EXPECT_FALSE(m_store.isWatching());
}

TEST_F(SessionStoreLogTest, loadEventsReadsAllOrFails)
{
    const QString log = m_root.path() + "/log.jsonl";
    writeFile(log, "");
    EXPECT_TRUE(m_store.loadEvents(log).isEmpty());
    writeFile(log, "\n\n" + agentLine("a") + "\n" + agentLine("b").chopped(1));
    EXPECT_EQ(m_store.loadEvents(log), QList<SessionEvent>({agentNote("a"), agentNote("b")}));
    writeFile(log, agentLine("a") + agentLine("b") + "{\"timestamp\":\"t\",\"type\":\"user_note\"}\n" +
                       agentLine("d"));
    try {
        m_store.loadEvents(log);
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("\"text\"")));
    }
    // The file system's own reason comes back.
    const struct
    {
        QString path;
        int error;
    } unreadable[] = {{m_root.path() + "/missing.jsonl", ENOENT}, {m_root.path(), EISDIR}};
    for (const auto &c : unreadable) {
        try {
            m_store.loadEvents(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const Error &error) {
            EXPECT_EQ(error.domain(), QStringLiteral("POSIX"));
            EXPECT_EQ(error.code(), c.error) << c.path.toStdString();
        }
    }
}

TEST_F(SessionStoreLogTest, scanFindsSessionsThatStartedAndNeverEnded)
{
    const QByteArray start =
        R"({"audio_source":"mic","hushengine_model":"m","language":"en","status":"recording","timestamp":"t","title":"x","topic":"y","type":"session_start","version":1})"
        "\n";
    const QByteArray chunk =
        R"({"confidence":0.9,"source":"mic","text":"hi","timestamp":"t","type":"transcription_chunk"})"
        "\n";
    const QByteArray end =
        R"({"duration_seconds":3,"status":"completed","timestamp":"t","type":"session_end"})"
        "\n";
    const QString data = m_root.path() + "/data";
    writeFile(data + "/B/2026-01-02_000000_b_aaaa/session.jsonl", start + chunk);
    writeFile(data + "/A/2026-01-02_000000_z_aaaa/session.jsonl", start);
    writeFile(data + "/A/2026-01-01_000000_a_aaaa/.pallwyn/session.jsonl", start + chunk);
    writeFile(data + "/A/2026-01-03_000000_ended_aaaa/session.jsonl", start + chunk + end);
    writeFile(data + "/A/2026-01-04_000000_empty_aaaa/session.jsonl", "");
    writeFile(data + "/A/2026-01-05_000000_bad_aaaa/session.jsonl", start + "oops\n");
    writeFile(data + "/A/2026-01-06_000000_nostart_aaaa/session.jsonl", chunk);
    QDir().mkpath(data + "/A/2026-01-07_000000_nolog_aaaa");
    EXPECT_EQ(SessionStore::scanForInterruptedSessions(m_root.path()),
              QStringList({data + "/A/2026-01-01_000000_a_aaaa", data + "/A/2026-01-02_000000_z_aaaa",
                           data + "/B/2026-01-02_000000_b_aaaa"}));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(SessionStore::scanForInterruptedSessions(m_root.path(), stopped.get_token()).isEmpty());
}

} // namespace
