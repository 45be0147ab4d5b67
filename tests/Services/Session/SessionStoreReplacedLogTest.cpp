// An agent that writes the log anew: through a rename, by removing it and writing a new file, or in
// place (the same file emptied and written again). The store takes the lines of the new log that
// the list does not hold yet and the agent's notes appended afterwards; what the list held stays.
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"
#include "support/PermissionWatch.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace SessionLogFiles;

TEST(SessionStoreReplacedLog, isFollowedAsSoonAsTheReplacementIsSeen)
{
    QTemporaryDir root;
    const struct
    {
        const char *what;
        std::function<void(const QString &log, const QByteArray &contents)> writeAnew;
        QByteArray newLines;       // what the agent puts after the lines it keeps
        QList<SessionEvent> taken; // what the store takes of the new file
    } cases[] = {
        {"through a rename",
         [](const QString &log, const QByteArray &contents) {
             writeBytes(log + ".tmp", contents);
             ASSERT_EQ(std::rename(QFile::encodeName(log + ".tmp"), QFile::encodeName(log)), 0);
         },
         agentNoteLine("rewritten"),
         {agentNote("rewritten")}},
        {"removed and written again",
         [](const QString &log, const QByteArray &contents) {
             ASSERT_TRUE(QFile::remove(log));
             writeBytes(log, contents);
         },
         agentNoteLine("written again"),
         {agentNote("written again")}},
    };
    int folder = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString data = root.path() + "/data/T/" + QString::number(++folder);
        const QString log = data + "/session.jsonl";
        SessionStore store(20ms);
        store.openSession(root.path() + "/sessions/T/" + QString::number(folder), data);
        store.startWatching(data);
        store.appendEvent(userNote("mine"));
        appendBytes(log, agentNoteLine("a") + agentNoteLine("b"));
        ASSERT_TRUE(processEventsUntil([&] { return store.events().size() == 3; }));

        // The agent drops its note a, keeps the rest and adds a line: the new file has fewer lines
        // than the old one had, and the lines the list holds are not taken again.
        const QByteArray kept = bytesOf(log).replace(agentNoteLine("a"), "");
        c.writeAnew(log, kept + c.newLines);
        QList<SessionEvent> expected = {userNote("mine"), agentNote("a"), agentNote("b")};
        expected += c.taken;
        ASSERT_TRUE(processEventsUntil([&] { return store.events() == expected; }))
            << ::testing::PrintToString(store.events());

        appendBytes(log, agentNoteLine("after the new file"));
        expected += agentNote("after the new file");
        EXPECT_TRUE(processEventsUntil([&] { return store.events() == expected; }))
            << ::testing::PrintToString(store.events());
        EXPECT_EQ(store.lastKnownLineCount(), 4); // mine, b, the new line, the note after it
    }
}

// Whether the list holds every event of the log on disk.
bool holdsTheLog(const SessionStore &store, const QString &log)
{
    const QList<SessionEvent> logged = store.loadEvents(log);
    return std::all_of(logged.cbegin(), logged.cend(),
                       [&](const SessionEvent &event) { return store.events().contains(event); });
}

// The agent empties the log and writes it again, as open(path, "w"), `truncate -s 0` followed by a
// write, or an editor that saves in place does: the same file, whose line positions now name
// other lines than before. Then the store writes a note of its own and the agent appends more. The
// store reads the log through its watcher, or by itself after each step, or only once at the end;
// each way the list gains every new note of the log once, and keeps what the agent left out.
TEST(SessionStoreReplacedLog, writtenAnewInPlaceEveryLineOfTheNewLogIsTaken)
{
    const QByteArray notes = notesLines({"N1", "N2", "N3", "N4", "N5", "N6"});
    const auto without = [](QByteArray log, std::initializer_list<const char *> texts) {
        for (const char *text : texts)
            log.replace(agentNoteLine(text), "");
        return log;
    };
    const auto edited = [](QByteArray log, const char *text, const char *into) {
        return log.replace(agentNoteLine(text), agentNoteLine(into));
    };
    using Contents = QList<QByteArray>;
    const struct
    {
        const char *what;
        // What the log holds after each write in place, from what it held before.
        std::function<Contents(const QByteArray &log)> writes;
        QStringList appended; // the agent's notes after the rewrite, one write each
        QStringList gained;   // the notes the list gains, the store's own besides
    } cases[] = {
        {"shorter: two notes removed, one added",
         [&](const QByteArray &log) {
             return Contents{without(log, {"N5", "N6"}) + agentNoteLine("X")};
         },
         {"Y", "Z"},
         {"X", "Y", "Z"}},
        {"as many lines, one note edited",
         [&](const QByteArray &log) { return Contents{edited(log, "N3", "N3, edited")}; },
         {"Y"},
         {"N3, edited", "Y"}},
        {"longer: one note edited, two added",
         [&](const QByteArray &log) {
             return Contents{edited(log, "N2", "N2 again") + agentNoteLine("X1") + agentNoteLine("X2")};
         },
         {"Y"},
         {"N2 again", "X1", "X2", "Y"}},
        {"emptied first, then written with one note removed and one added",
         [&](const QByteArray &log) {
             return Contents{"", without(log, {"N1"}) + agentNoteLine("X")};
         },
         {"Y"},
         {"X", "Y"}},
    };
    enum class Reader { watcher, afterEachStep, atTheEnd };
    const std::pair<Reader, const char *> readers[] = {{Reader::watcher, "its watcher"},
                                                       {Reader::afterEachStep, "itself after each step"},
                                                       {Reader::atTheEnd, "itself at the end"}};
    QTemporaryDir root;
    int folder = 0;
    for (const auto &c : cases) {
        for (const auto &[reader, how] : readers) {
            SCOPED_TRACE(std::string(c.what) + ", read by " + how);
            const QString data = root.path() + "/data/T/" + QString::number(++folder);
            const QString log = data + "/session.jsonl";
            SessionStore store(20ms);
            store.openSession(root.path() + "/sessions/T/" + QString::number(folder), data);
            if (reader == Reader::watcher)
                store.startWatching(data);
            const auto read = [&] {
                if (reader == Reader::afterEachStep)
                    store.reloadNow();
                if (reader == Reader::watcher) {
                    ASSERT_TRUE(processEventsUntil([&] { return holdsTheLog(store, log); }))
                        << ::testing::PrintToString(store.events());
                }
            };
            store.appendEvent(userNote("mine"));
            appendBytes(log, notes);
            store.reloadNow();
            const QList<SessionEvent> before = store.events();
            ASSERT_EQ(before.size(), 7);

            for (const QByteArray &contents : c.writes(bytesOf(log))) {
                writeBytes(log, contents);
                read();
            }
            store.appendEvent(userNote("mine, after the rewrite"));
            for (const QString &text : c.appended) {
                appendBytes(log, agentNoteLine(text));
                read();
            }
            store.reloadNow();

            const QList<SessionEvent> &events = store.events();
            EXPECT_EQ(events.mid(0, before.size()), before) << "what the list held stays";
            QStringList gained = c.gained + QStringList{"mine, after the rewrite"};
            gained.sort();
            EXPECT_EQ(sortedNoteTexts(events.mid(before.size())), gained) << ::testing::PrintToString(events);
        }
    }
}

// The log's lines, written as the store writes them.
QByteArray linesOf(const QList<SessionEvent> &events)
{
    const SessionEventEncoder encoder;
    QByteArray lines;
    for (const SessionEvent &event : events)
        lines += encoder.encode(event) + '\n';
    return lines;
}

// An agent's note in the given second of the session.
SessionEvent agentNoteAt(int second, const QString &text)
{
    const QString time = QStringLiteral("2026-03-05T14:%1:%2Z")
                             .arg(second / 60, 2, 10, QLatin1Char('0'))
                             .arg(second % 60, 2, 10, QLatin1Char('0'));
    return AgentNoteEvent{QStringLiteral("agent_note"), time, text, QStringLiteral("claude")};
}

// The agent rewrites in place a log of hundreds of notes, one a second or all in one second: it
// leaves notes out, edits and adds some, writes one twice, or puts them in another order. The list
// gains each event of the new log that it does not hold, as often as the log holds it more often
// than the list, and nothing else; what it held stays.
TEST(SessionStoreReplacedLog, aRewriteIsMatchedEventForEventAlsoWithManyEventsInOneSecond)
{
    using Events = QList<SessionEvent>;
    const auto editedNote = [](const SessionEvent &event) -> SessionEvent {
        AgentNoteEvent note = *event.as<AgentNoteEvent>();
        note.text += QStringLiteral(", edited");
        return note;
    };
    const struct
    {
        const char *what;
        std::function<Events(Events)> rewrite; // the new log's events from the old log's
    } rewrites[] = {
        {"every tenth note left out, two edited, one added",
         [&](Events events) {
             for (qsizetype i = events.size() - 1; i > 0; --i)
                 if (i % 10 == 3)
                     events.removeAt(i);
             events[5] = editedNote(events[5]);
             events[100] = editedNote(events[100]);
             events.insert(50, agentNoteAt(0, QStringLiteral("added")));
             return events;
         }},
        {"in the opposite order",
         [](Events events) {
             std::reverse(events.begin(), events.end());
             return events;
         }},
        {"one note written twice",
         [](Events events) {
             events.insert(events.size() / 2, events[7]);
             return events;
         }},
    };
    const std::pair<int, const char *> spreads[] = {{1, "one note a second"}, {1000, "all in one second"}};
    QTemporaryDir root;
    int folder = 0;
    for (const auto &[perSecond, spread] : spreads) {
        for (const auto &r : rewrites) {
            SCOPED_TRACE(std::string(spread) + ", " + r.what);
            const QString data = root.path() + "/data/T/" + QString::number(++folder);
            const QString log = data + "/session.jsonl";
            SessionStore store;
            store.openSession(root.path() + "/sessions/T/" + QString::number(folder), data);
            store.appendEvent(
                UserNoteEvent{QStringLiteral("user_note"), agentNoteAt(0, "").timestamp(), "mine"});
            Events notes;
            for (int i = 0; i < 300; ++i)
                notes.append(agentNoteAt(i / perSecond, QStringLiteral("note %1").arg(i)));
            appendBytes(log, linesOf(notes));
            store.reloadNow();
            const Events before = store.events();
            ASSERT_EQ(before.size(), 301);

            Events gained = r.rewrite(before);
            writeBytes(log, linesOf(gained));
            store.reloadNow();
            for (const SessionEvent &event : before)
                gained.removeOne(event);
            EXPECT_EQ(store.events().mid(0, before.size()), before) << "what the list held stays";
            EXPECT_EQ(sortedNoteTexts(store.events().mid(before.size())), sortedNoteTexts(gained));
        }
    }
}

// The agent empties the log to write it anew in place just as the store appends a note: between
// the store's look at the log's size and its read of the log's last byte (a fanotify watch holds
// that read while the agent empties the log). The note is written all the same, on a line of its
// own, and is in the list.
TEST(SessionStoreReplacedLog, aNoteAppendedWhileTheAgentEmptiesTheLogIsWritten)
{
    QTemporaryDir root;
    const QString data = root.path() + "/data/T/1";
    const QString log = data + "/session.jsonl";
    ASSERT_TRUE(QDir().mkpath(data));
    appendBytes(log, agentNoteLine("a") + agentNoteLine("b"));
    SessionStore store;
    {
        // Its reads wait for an answer as long as it watches; only the reads of a file opened while
        // it watches are held, so the session opens its log in here.
        PermissionWatch watch(log, FAN_ACCESS_PERM);
        if (!watch.isWatching())
            GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << watch.error();
        std::atomic<bool> appending = false;
        std::atomic<bool> appended = false;
        std::thread agent([&] {
            watch.answerUntil(appended, [&](int) {
                if (appending.exchange(false))
                    writeBytes(log, "");
            });
        });
        store.openSession(root.path() + "/sessions/T/1", data);
        appending = true;
        EXPECT_NO_THROW(store.appendEvent(userNote("typed")));
        appended = true;
        agent.join();
        EXPECT_FALSE(appending) << "the append read nothing of the log";
    }
    EXPECT_EQ(bytesOf(log), userNoteLine("typed"));
    EXPECT_EQ(store.events(), QList<SessionEvent>({userNote("typed")}));
}

} // namespace
