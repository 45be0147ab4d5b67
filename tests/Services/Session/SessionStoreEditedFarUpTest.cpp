// An agent that edits a few bytes far up in the log without pause, so that every reading of the
// store is overtaken, while notes are appended below: what stood through a reading is taken, once.
#include "Services/Session/SessionLogGivenLines.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"
#include "support/HeldLogReads.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace SessionLogFiles;

// An agent that edits a few bytes far up in the log without pause (a counter, so that they never come
// back) while notes are appended below it. The note it edits is the first of many.
class EditedFarUp
{
public:
    explicit EditedFarUp(const QString &log) : m_log(log)
    {
        QStringList notes = {QStringLiteral("edited 00000000")};
        for (int i = 0; i < 2000; ++i) // about 170 KB
            notes.append(QStringLiteral("note %1").arg(i, 4, 10, QLatin1Char('0')));
        appendBytes(log, notesLines(notes));
        m_counterAt = bytesOf(log).indexOf("00000000");
    }

    static const QStringList &below()
    {
        static const QStringList lines = {"below 1", "below 2", "below 3", "below 4"};
        return lines;
    }

    // Writes the next value of the counter in place.
    void edit()
    {
        const QByteArray counter = QByteArray::number(++m_edits).rightJustified(8, '0');
        const int fd = ::open(QFile::encodeName(m_log).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, counter.constData(), counter.size(), m_counterAt), counter.size());
        ::close(fd);
    }

private:
    QString m_log;
    qint64 m_counterAt = 0;
    qint64 m_edits = 0;
};

// How often each of the lines appended below the edited note is in the list.
QList<qsizetype> timesTaken(const QList<SessionEvent> &events)
{
    const QStringList texts = sortedNoteTexts(events);
    QList<qsizetype> times;
    for (const QString &line : EditedFarUp::below())
        times.append(texts.count(line));
    return times;
}

// The stop's reading, with an edit far up before each of its reads and a note appended below
// during it: every attempt is overtaken, and the reading still takes what stood below, once, and
// nothing of the edited note, which never stood.
TEST(SessionStoreEditedFarUp, theStopsReadingTakesWhatAppendedNotesStoodThroughEditsFarUp)
{
    QTemporaryDir root;
    const QString log = root.path() + "/data/session.jsonl";
    SessionStore store;
    store.openSession(root.path() + "/session", root.path() + "/data");
    EditedFarUp agent(log);
    store.reloadNow();
    const QList<SessionEvent> held = store.events();
    ASSERT_EQ(held.size(), 2001);
    appendBytes(log, notesLines(EditedFarUp::below().first(3)));
    std::string noWatch;
    const bool readsHeld = reloadWithReadsHeld(store, log, noWatch, [&](int read) {
        agent.edit();
        if (read == 2)
            appendBytes(log, notesLines(EditedFarUp::below().last(1)));
    });
    if (!readsHeld)
        GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << noWatch;
    EXPECT_EQ(timesTaken(store.events()), QList<qsizetype>({1, 1, 1, 1}));
    EXPECT_EQ(store.events().first(held.size()), held) << "what the list held stays";
    EXPECT_EQ(store.events().size(), held.size() + 4) << "a line that never stood was taken";

    // Once the edits stop the log is read whole: the edited note is a line it had not shown.
    store.reloadNow();
    EXPECT_EQ(timesTaken(store.events()), QList<qsizetype>({1, 1, 1, 1}));
    EXPECT_EQ(store.events().size(), held.size() + 5);
}

// The watcher, while an agent edits far up without a pause: the notes appended below reach the list
// while the edits go on, each once.
TEST(SessionStoreEditedFarUp, notesAppendedBelowReachTheListWhileAnAgentEditsFarUp)
{
    QTemporaryDir root;
    const QString data = root.path() + "/data";
    const QString log = data + "/session.jsonl";
    SessionStore store(20ms, 100ms);
    store.openSession(root.path() + "/session", data);
    store.startWatching(data);
    EditedFarUp agent(log);
    ASSERT_TRUE(processEventsUntil([&] { return store.events().size() == 2001; }));

    std::atomic<bool> editing = true;
    std::thread editor([&] {
        while (editing)
            agent.edit();
    });
    for (const QString &line : EditedFarUp::below()) {
        appendBytes(log, notesLines({line}));
        std::this_thread::sleep_for(20ms);
    }
    const bool allTaken = processEventsUntil(
        [&] { return !timesTaken(store.events()).contains(0); }, 5000);
    editing = false;
    editor.join();
    EXPECT_TRUE(allTaken) << "taken while the edits went on: "
                          << ::testing::PrintToString(timesTaken(store.events()));
    store.reloadNow();
    EXPECT_EQ(timesTaken(store.events()), QList<qsizetype>({1, 1, 1, 1}));
}

// Ways the list and the log part, each followed by a copy of an earlier line that the agent appends
// while it edits far up before every read: every reading is overtaken, the stop's too, and the list
// still holds that line as often as the log, and takes nothing else.
TEST(SessionStoreEditedFarUp, aCopyOfAnEarlierLineReachesTheListThoughEveryReadingIsOvertaken)
{
    const SessionEvent phoneNote = userNote("from the phone");
    const struct
    {
        const char *what;
        std::function<void(SessionStore &store, const QString &log)> part;
        QByteArray copy;
    } cases[] = {
        {"the log cut to nothing and its bytes written back, as an editor saves",
         [](SessionStore &store, const QString &log) {
             const QByteArray bytes = bytesOf(log);
             writeBytes(log, {});
             store.reloadNow();
             writeBytes(log, bytes);
             store.reloadNow();
         },
         agentNoteLine("note 0003")},
        {"one of two identical notes removed and appended again",
         [](SessionStore &store, const QString &log) {
             appendBytes(log, notesLines({"twice", "twice"}));
             store.reloadNow();
             writeBytes(log, bytesOf(log).chopped(agentNoteLine("twice").size()));
             store.reloadNow();
             appendBytes(log, notesLines({"twice"}));
             store.reloadNow();
         },
         agentNoteLine("twice")},
        {"the program's own phone note, read, then the log cut to nothing and written back",
         [&](SessionStore &store, const QString &log) {
             store.appendEvent(phoneNote);
             store.reloadNow();
             const QByteArray bytes = bytesOf(log);
             writeBytes(log, {});
             store.reloadNow();
             writeBytes(log, bytes);
             store.reloadNow();
         },
         userNoteLine("from the phone")},
        // The program's own note waits in the list for a reading to show its line; the first
        // reading that does shows the copy too.
        {"a byte copy of the program's own phone note",
         [&](SessionStore &store, const QString &) { store.appendEvent(phoneNote); },
         userNoteLine("from the phone")},
    };
    QTemporaryDir root;
    int folder = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString here = root.path() + "/" + QString::number(++folder);
        const QString log = here + "/data/session.jsonl";
        SessionStore store;
        store.openSession(here + "/session", here + "/data");
        EditedFarUp agent(log);
        store.reloadNow();
        c.part(store, log);
        const qsizetype held = store.events().size();
        const auto readOvertaken = [&](const std::function<void(int read)> &alsoBeforeRead) {
            std::string noWatch;
            const bool readsHeld = reloadWithReadsHeld(store, log, noWatch, [&](int read) {
                agent.edit();
                alsoBeforeRead(read);
            });
            if (!readsHeld)
                GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << noWatch;
        };
        readOvertaken([&](int read) {
            if (read == 2)
                appendBytes(log, c.copy);
        });
        if (IsSkipped())
            return;
        readOvertaken([](int) {}); // the stop's reading
        const SessionEvent copied = SessionEventDecoder().decode(c.copy.trimmed());
        EXPECT_EQ(store.events().count(copied), bytesOf(log).count(c.copy));
        EXPECT_EQ(store.events().size(), held + 1) << "the list gains the copy, and nothing else";
    }
}

// What an overtaken reading gives of the lines that stood through it, after the store was given "a"
// and "b": only lines of a kind the log holds more often than it gave them, told by their events,
// however the agent spaced them.
TEST(SessionStoreEditedFarUp, anOvertakenReadingGivesOnlyTheLinesNoReadingGave)
{
    const QByteArray canonicalA = R"({"agent":"claude","text":"a","timestamp":"2026-03-05T14:30:45Z","type":"agent_note"})";
    const struct
    {
        const char *what;
        QByteArray standing; // every complete line of it stood
        QStringList given;
    } cases[] = {
        {"the lines given, in their places", agentNoteLine("a") + agentNoteLine("b"), {}},
        {"moved", agentNoteLine("b") + agentNoteLine("a"), {}},
        {"one written anew with other spacing", canonicalA + "\n" + agentNoteLine("b"), {}},
        {"one the log now holds twice", agentNoteLine("a") + agentNoteLine("b") + agentNoteLine("a"), {"a"}},
        {"a new line below, one that does not decode and one not finished",
         agentNoteLine("a") + agentNoteLine("b") + "{not an event\n" + agentNoteLine("c") + agentNoteLine("d").chopped(1),
         {"c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SessionLogGivenLines given(true);
        SessionLogSnapshot first = SessionStoreLogReader::snapshot(agentNoteLine("a") + agentNoteLine("b"));
        first.firstUnseen = 0;
        given.countFirstShown(first);

        SessionLogSnapshot overtaken;
        overtaken.start = SessionLogSnapshot::Start::overtaken;
        overtaken.standing.read = c.standing;
        qsizetype offset = 0;
        for (qsizetype end; (end = c.standing.indexOf('\n', offset)) >= 0; offset = end + 1)
            overtaken.standing.lines.append({overtaken.standing.lines.size(), offset, end - offset});
        const SessionLogSnapshot taken = given.decodeStanding(overtaken);
        QList<SessionEvent> events;
        for (const auto &[position, event] : taken.decoded)
            events.append(event);
        EXPECT_EQ(sortedNoteTexts(events), c.given);
        EXPECT_EQ(given.decodeStanding(overtaken).decoded.size(), 0) << "given again";
    }
}

} // namespace
