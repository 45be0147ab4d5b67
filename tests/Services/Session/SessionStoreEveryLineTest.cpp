// Every line of the log is one event: a typed and a phone note of one text in one second, a
// transcript chunk repeated, an agent's note written twice (in one second, or with the timestamp
// of the instruction file's example, or once more with a key the log does not know), a line
// finished in a later write. However the readings fall between the writes (the stop's own, the
// watcher's, or both), the list ends up with the events of a whole read of the log, each as often
// as the log holds it. A log written anew, or edited in any place, keeps what the list held and
// takes nothing twice.
#include "Models/SessionEventEncoder.h"
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <variant>

namespace {

using namespace std::chrono_literals;
using namespace SessionLogFiles;
using Events = QList<SessionEvent>;

SessionEvent chunk(const QString &text)
{
    TranscriptionChunkEvent chunk;
    chunk.timestamp = kTime;
    chunk.text = text;
    chunk.confidence = 0.9;
    return chunk;
}

// Sets the file's times to now: a change the watcher is told of that leaves the lines as they were.
void touch(const QString &path)
{
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
}

// One write to the log: an event the store appends itself, or bytes an agent appends.
using Write = std::variant<SessionEvent, QByteArray>;

const QByteArray kTestsPass = agentNoteLine("Tests pass");
const QByteArray kFinishedLater = agentNoteLine("finished in a later write");
const QByteArray kNoLineFeedYet = agentNoteLine("a line feed comes later").chopped(1);

const QList<Write> kWrites = {
    userNote("same text"), // typed
    userNote("same text"), // sent by the phone in the same second
    chunk("hello there"),
    QByteArray(kTestsPass),
    QByteArray(kTestsPass), // the same line again, in the same second
    chunk("hello there"),
    agentNoteLine("Build is green"), // the example's timestamp, copied
    QByteArray(
        R"({"seq": 2, "type": "agent_note", "timestamp": "2026-03-05T14:30:45Z", "text": "Tests pass", )"
        R"("agent": "claude"})"
        "\n"),
    kFinishedLater.first(30),
    kFinishedLater.sliced(30),
    agentNoteLine("Build is green"), // the same text with the example's timestamp, later
    QByteArray(kNoLineFeedYet),
    QByteArray("\n"),
    userNote("same text"),
};

// The events as their lines, sorted: the same events, each as often, whatever their order.
std::multiset<QByteArray> linesOf(const Events &events)
{
    const SessionEventEncoder encoder;
    std::multiset<QByteArray> lines;
    for (const SessionEvent &event : events)
        lines.insert(encoder.encode(event));
    return lines;
}

std::string printed(const std::multiset<QByteArray> &lines)
{
    std::string text;
    for (const QByteArray &line : lines)
        text += line.toStdString() + "\n";
    return text;
}

void write(SessionStore &store, const QString &log, const Write &step)
{
    if (const auto *event = std::get_if<SessionEvent>(&step))
        store.appendEvent(*event);
    else
        appendBytes(log, std::get<QByteArray>(step));
}

// How the readings fall between the writes.
struct Split
{
    std::string what;
    std::function<bool(int written)> readsAfter; // whether the stop's reading reads after that many writes
    bool watcher = false;                        // the watcher reads as well, as the writes come
    bool waitsForTheWatcher = false;             // each write is read by the watcher before the next
};

QList<Split> splits()
{
    QList<Split> all = {
        {"each line alone", [](int) { return true; }},
        {"in pairs", [](int written) { return written % 2 == 0; }},
        {"all at once", [](int) { return false; }},
        {"the watcher reads each write, then the stop's reading", [](int) { return false; }, true, true},
        {"the watcher as the writes come, and the stop's reading now and then",
         [](int written) { return written % 3 == 0; }, true},
    };
    for (int at = 1; at < kWrites.size(); ++at)
        all.append({"once after write " + std::to_string(at), [at](int written) { return written == at; }});
    return all;
}

// Who reads each step of a rewrite before the next: the stop's reading alone, or the watcher first.
QList<Split> rewriteReaders()
{
    return {{"the stop's reading", [](int) { return false; }},
            {"the watcher", [](int) { return false; }, true, true}};
}

// The lines a reading of the file as it is now counts.
qsizetype linesOnDisk(const QString &log)
{
    return SessionStoreLogReader::snapshot(bytesOf(log)).lineCount;
}

// One step of an agent's rewrite of the log that held `before`, read before the next step.
using RewriteStep = std::function<void(SessionStore &store, const QString &log, const QByteArray &before)>;

class SessionStoreEveryLine : public ::testing::Test
{
protected:
    // A store on an open session of its own, watched when the split has the watcher read.
    SessionStore &open(const Split &split)
    {
        const QString name = QString::number(++m_folder);
        m_data = m_root.path() + "/data/T/" + name;
        m_store.emplace(20ms);
        m_store->openSession(m_root.path() + "/sessions/T/" + name, m_data);
        if (split.watcher) {
            // Counts the watcher's readings once they are merged: queued behind the merge.
            m_store->setReloadQueuedHook([merged = m_readingsMerged] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [merged] { ++*merged; }, Qt::QueuedConnection);
            });
            m_store->startWatching(m_data);
        }
        return *m_store;
    }

    QString log() const { return m_data + "/session.jsonl"; }

    // Waits until the watcher has read the log since `readingsBefore` readings were merged, and
    // has seen as many lines as it holds.
    bool watcherRead(int readingsBefore)
    {
        return processEventsUntil([&] {
            return *m_readingsMerged > readingsBefore && m_store->lastKnownLineCount() == linesOnDisk(log());
        });
    }

    // Writes every write, read as the split has it, and ends with the stop's reading.
    void writeAll(const Split &split)
    {
        SessionStore &store = *m_store;
        for (int written = 1; written <= kWrites.size(); ++written) {
            const int readingsBefore = *m_readingsMerged;
            write(store, log(), kWrites[written - 1]);
            if (split.waitsForTheWatcher) {
                ASSERT_TRUE(watcherRead(readingsBefore));
            }
            if (split.readsAfter(written))
                store.reloadNow();
        }
        store.reloadNow();
    }

    // Takes each step, read (by the watcher as well when the reader has it) before the next. A step
    // is given the log as it was before the first step, or as it is now.
    void takeEach(const Split &reader, const QList<RewriteStep> &steps,
                  const std::optional<QByteArray> &logBefore = std::nullopt)
    {
        for (const RewriteStep &step : steps) {
            const int readingsBefore = *m_readingsMerged;
            step(*m_store, log(), logBefore.value_or(bytesOf(log())));
            if (reader.watcher) {
                ASSERT_TRUE(watcherRead(readingsBefore));
            }
            m_store->reloadNow();
        }
    }

    // What the list held before a rewrite stays, and it holds each line of the log as it ends up:
    // every event as often as the more of the two counts it.
    void expectHeldAfterTheRewrite(const SessionStore &store, const Events &before)
    {
        EXPECT_EQ(store.events().mid(0, before.size()), before) << "what the list held stays";
        std::multiset<QByteArray> expected = linesOf(store.loadEvents(log()));
        const std::multiset<QByteArray> held = linesOf(before);
        for (const QByteArray &line : held)
            if (held.count(line) > expected.count(line))
                expected.insert(line);
        EXPECT_EQ(printed(linesOf(store.events())), printed(expected));
    }

    QTemporaryDir m_root;
    std::optional<SessionStore> m_store;
    QString m_data;
    int m_folder = 0;
    std::shared_ptr<int> m_readingsMerged = std::make_shared<int>(0);
};

TEST_F(SessionStoreEveryLine, aLogOnlyAppendedToIsHeldLineForLine)
{
    for (const Split &split : splits()) {
        SCOPED_TRACE(split.what);
        SessionStore &store = open(split);
        writeAll(split);
        if (HasFatalFailure())
            return;
        const std::multiset<QByteArray> logged = linesOf(store.loadEvents(log()));
        ASSERT_EQ(logged.size(), 12u); // two lines are each written in two parts
        EXPECT_EQ(printed(linesOf(store.events())), printed(logged));
        if (split.watcher) {
            // The watcher's readings that come after the stop's take nothing more.
            touch(log());
            processEventsFor(100);
            EXPECT_EQ(printed(linesOf(store.events())), printed(logged));
        }
    }
}

// The store's own note, written as the session closed and read by no reading, is not the line of
// the next session's equal note: each session's log is read for its own list.
TEST_F(SessionStoreEveryLine, anOwnNoteNeverReadIsNotTheLineOfTheNextSession)
{
    SessionStore &store = open({"the stop's reading", [](int) { return false; }});
    store.appendEvent(userNote("same text"));
    store.closeSession();
    const QString data = m_root.path() + "/data/T/next";
    store.openSession(m_root.path() + "/sessions/T/next", data);
    appendBytes(data + "/session.jsonl", userNoteLine("same text"));
    store.reloadNow();
    EXPECT_EQ(store.events(), Events({userNote("same text")}));
}

RewriteStep inPlace(std::function<QByteArray(const QByteArray &before)> contents)
{
    return [contents](SessionStore &, const QString &log, const QByteArray &before) {
        writeBytes(log, contents(before));
    };
}

RewriteStep renamedOver(std::function<QByteArray(const QByteArray &before)> contents)
{
    return [contents](SessionStore &, const QString &log, const QByteArray &before) {
        writeBytes(log + ".new", contents(before));
        ASSERT_EQ(std::rename(QFile::encodeName(log + ".new"), QFile::encodeName(log)), 0);
    };
}

RewriteStep appended(std::function<QByteArray(const QByteArray &before)> bytes)
{
    return [bytes](SessionStore &, const QString &log, const QByteArray &before) {
        appendBytes(log, bytes(before));
    };
}

RewriteStep ownNote(const QString &text)
{
    return [text](SessionStore &store, const QString &, const QByteArray &) {
        store.appendEvent(userNote(text));
    };
}

const QByteArray kOnTop = notesLines({"top 1", "top 2"});

QByteArray withoutFirst(QByteArray log, const QByteArray &line)
{
    return log.remove(log.indexOf(line), line.size());
}

// The log's lines up to the middle one, and the rest.
QByteArray firstHalf(const QByteArray &log)
{
    return log.first(log.indexOf('\n', log.size() / 2) + 1);
}

QByteArray secondHalf(const QByteArray &log)
{
    return log.sliced(firstHalf(log).size());
}

QByteArray withoutTheLastTwoLines(const QByteArray &log)
{
    return log.first(log.lastIndexOf('\n', log.lastIndexOf('\n', log.size() - 2) - 1) + 1);
}

// An agent writes the log anew, the lines it held before the rewrite read, and then writes its note
// twice more; the store writes a note of its own. The list keeps what it held and holds each line
// of the log as it ends up: every event as often as the more of the two counts it.
TEST_F(SessionStoreEveryLine, aLogWrittenAnewKeepsWhatTheListHeldAndTakesNothingTwice)
{
    const struct
    {
        std::string what;
        QList<RewriteStep> steps;
    } rewrites[] = {
        {"in place, new lines above the old", {inPlace([](const QByteArray &log) { return kOnTop + log; })}},
        {"in place, one copy of a note left out",
         {inPlace([](const QByteArray &log) { return withoutFirst(log, kTestsPass); })}},
        {"in place, one copy of a note left out and one added",
         {inPlace([](const QByteArray &log) { return withoutFirst(log, kTestsPass) + agentNoteLine("X"); })}},
        {"in place, the last two lines cut off", {inPlace(withoutTheLastTwoLines)}},
        {"in place, every note written twice", {inPlace([](const QByteArray &log) { return log + log; })}},
        {"in place, emptied and read, then new lines above the old",
         {inPlace([](const QByteArray &) { return QByteArray(); }),
          inPlace([](const QByteArray &log) { return kOnTop + log; })}},
        {"in place, new lines and the first half of the old read, then the second half",
         {inPlace([](const QByteArray &log) { return kOnTop + firstHalf(log); }), appended(secondHalf)}},
        {"in place, emptied, a note of the store's own, then the old lines after it",
         {inPlace([](const QByteArray &) { return QByteArray(); }), ownNote("mine, in between"),
          appended([](const QByteArray &log) { return log; })}},
        {"through a rename, new lines above the old",
         {renamedOver([](const QByteArray &log) { return kOnTop + log; })}},
        {"through a rename, one copy of a note left out",
         {renamedOver([](const QByteArray &log) { return withoutFirst(log, kTestsPass); })}},
    };
    const QList<RewriteStep> afterwards = {appended([](const QByteArray &) { return kTestsPass; }),
                                           appended([](const QByteArray &) { return kTestsPass; }),
                                           ownNote("mine, after")};
    for (const auto &rewrite : rewrites) {
        for (const Split &reader : rewriteReaders()) {
            SCOPED_TRACE(rewrite.what + ", read by " + reader.what);
            SessionStore &store = open(reader);
            writeAll(reader);
            if (HasFatalFailure())
                return;
            const Events before = store.events();
            takeEach(reader, rewrite.steps + afterwards, bytesOf(log()));
            if (HasFatalFailure())
                return;
            expectHeldAfterTheRewrite(store, before);
        }
    }
}

const QByteArray kTestsFail = agentNoteLine("Tests fail"); // as long as kTestsPass's line
const QByteArray kMistyped = agentNoteLine("Tests pas").chopped(1);
// Long enough that the last two of its lines hold more than 256 bytes: more than a check of the last
// bytes before where a reading ended would look at.
const QString kRepeatedOwnNote =
    QStringLiteral("sent four times by the phone in one second, with words enough to make its line long");

// Notes "1", "2" and on.
QStringList numbered(int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i)
        texts.append(QString::number(i));
    return texts;
}

// An agent's note whose line is as long as this one.
QByteArray agentNoteLineAsLongAs(const QByteArray &line)
{
    const qsizetype textSize = line.size() - agentNoteLine({}).size();
    EXPECT_GT(textSize, 0);
    return agentNoteLine(QString(qMax<qsizetype>(textSize, 1), u'x'));
}

// The log with the line put under the first of its last `count` lines.
std::function<QByteArray(const QByteArray &)>
putUnderTheFirstOfTheLast(qsizetype count, const QByteArray &lastLine, const QByteArray &line)
{
    return [=](QByteArray log) { return log.insert(log.size() - (count - 1) * lastLine.size(), line); };
}

QByteArray withoutTheUnfinishedLine(const QByteArray &log)
{
    return log.first(log.lastIndexOf('\n') + 1);
}

// An agent edits the log in place after the lines of `before` were read: above a run of equal lines,
// far up keeping every byte's place, or where a last line without its line feed stood (and, as a
// control, that line only finished). Each step is read before the next. The list keeps what it held
// and holds each line of the log as it ends up: every event as often as the more of the two counts
// it.
TEST_F(SessionStoreEveryLine, anEditOfAnyShapeOrPlaceIsReadAsALogWrittenAnew)
{
    const QByteArray ownLine = userNoteLine(kRepeatedOwnNote);
    const struct
    {
        std::string what;
        QList<RewriteStep> before;
        QList<RewriteStep> edit;
    } edits[] = {
        {"a line as long as each of a run of equal lines, put under the first of them",
         {appended([](const QByteArray &) { return kTestsPass.repeated(5); })},
         {inPlace(putUnderTheFirstOfTheLast(5, kTestsPass, kTestsFail)),
          appended([](const QByteArray &) { return agentNoteLine("Build is green"); })}},
        {"the same under the store's own equal lines",
         {ownNote(kRepeatedOwnNote), ownNote(kRepeatedOwnNote), ownNote(kRepeatedOwnNote),
          ownNote(kRepeatedOwnNote)},
         {inPlace(putUnderTheFirstOfTheLast(4, ownLine, agentNoteLineAsLongAs(ownLine)))}},
        {"a note far up changed, every byte keeping its place",
         {appended([](const QByteArray &) {
             return agentNoteLine("TODO") + notesLines(numbered(1000)); // about 90 KB under it
         })},
         {inPlace([](QByteArray log) { return log.replace("\"TODO\"", "\"DONE\""); })}},
        {"a last line without its line feed, read, cut away and a held note's copy written in its place",
         {appended([](const QByteArray &) { return kMistyped; })},
         {inPlace([](const QByteArray &log) { return withoutTheUnfinishedLine(log) + kTestsPass; })}},
        {"a last line without its line feed, read and cut away, and a held note's copy appended later",
         {appended([](const QByteArray &) { return kMistyped; })},
         {inPlace(withoutTheUnfinishedLine), appended([](const QByteArray &) { return kTestsPass; })}},
        {"a last line without its line feed, read, then its line feed",
         {appended([](const QByteArray &) { return kMistyped; })},
         {appended([](const QByteArray &) { return QByteArray("\n"); })}},
    };
    const QList<RewriteStep> afterwards = {appended([](const QByteArray &) { return kTestsPass; }),
                                           ownNote("mine, after")};
    for (const auto &edit : edits) {
        for (const Split &reader : rewriteReaders()) {
            SCOPED_TRACE(edit.what + ", read by " + reader.what);
            SessionStore &store = open(reader);
            writeAll(reader);
            if (HasFatalFailure())
                return;
            takeEach(reader, edit.before);
            const Events before = store.events();
            takeEach(reader, edit.edit + afterwards);
            if (HasFatalFailure())
                return;

            expectHeldAfterTheRewrite(store, before);
        }
    }
}

} // namespace
