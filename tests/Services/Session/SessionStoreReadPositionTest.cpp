// A reading of the open log takes up where the last one ended: only what was appended since is
// decoded, the rest read only to tell that it is as it was. A log that shrank, was written anew in place or
// was replaced by another file is read whole again, and its lines are then matched with the events the list
// holds: those it does not hold are taken.
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"
#include "support/HeldLogReads.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace SessionLogFiles;

// The bytes this thread has read from files so far, as the kernel counts them; -1 where it does
// not say.
qint64 bytesReadByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &entry : io.readAll().split('\n'))
        if (entry.startsWith("rchar:"))
            return entry.mid(6).trimmed().toLongLong();
    return -1;
}

// The stop's reading takes up where the watcher's ended: it reads the log once, to tell that it is
// as the watcher read it, and decodes the new line; a reading from the top would read it twice.
TEST(SessionStoreReadPosition, theEndOfASessionTakesUpWhereTheWatcherEnded)
{
    if (bytesReadByThisThread() < 0)
        GTEST_SKIP() << "The kernel does not count the bytes a thread reads (/proc/thread-self/io)";
    QTemporaryDir root;
    const QString data = root.path() + "/data/T/long";
    const QString log = data + "/session.jsonl";
    SessionStore store(20ms);
    store.openSession(root.path() + "/sessions/T/long", data);
    store.startWatching(data);
    constexpr int kHeld = 20000;
    QByteArray lines;
    for (int i = 0; i < kHeld; ++i)
        lines += agentNoteLine(QStringLiteral("note %1").arg(i, 5, 10, QLatin1Char('0')));
    appendBytes(log, lines);
    ASSERT_TRUE(processEventsUntil([&] { return store.events().size() == kHeld; }));

    appendBytes(log, agentNoteLine(QStringLiteral("the last note")));
    const qint64 before = bytesReadByThisThread();
    store.reloadNow();
    const qint64 read = bytesReadByThisThread() - before;
    EXPECT_EQ(store.events().last(), agentNote(QStringLiteral("the last note")));
    // The log held 20,000 lines of about a hundred bytes; what was new is one line.
    EXPECT_LT(read, lines.size() + lines.size() / 100) << "bytes read: " << read;
}

TEST(SessionStoreReadPosition, aLogThatShrankOrWasWrittenAnewIsReadWholeAgain)
{
    QTemporaryDir root;
    const struct
    {
        const char *what;
        // After a, b and c were read; read() reads the log once more in between.
        std::function<void(const QString &log, const std::function<void()> &read)> change;
        QList<SessionEvent> taken;
    } cases[] = {
        {"appended to",
         [&](const QString &log, auto &) { appendBytes(log, agentNoteLine("d")); },
         {agentNote("d")}},
        // Positions 0 to 2 now hold other lines: all five are new. The old end falls in the
        // middle of the second new line.
        {"written anew in place, longer",
         [&](const QString &log, auto &) {
             QByteArray lines;
             for (const char letter : {'v', 'w', 'x', 'y', 'z'})
                 lines += agentNoteLine(QString(60, QLatin1Char(letter)));
             writeBytes(log, lines);
         },
         {agentNote(QString(60, QLatin1Char('v'))), agentNote(QString(60, QLatin1Char('w'))),
          agentNote(QString(60, QLatin1Char('x'))), agentNote(QString(60, QLatin1Char('y'))),
          agentNote(QString(60, QLatin1Char('z')))}},
        {"cut down, read, then appended to past its old end",
         [&](const QString &log, auto &read) {
             writeBytes(log, agentNoteLine("only"));
             read();
             appendBytes(log, agentNoteLine("d") + agentNoteLine("e") + agentNoteLine("f"));
         },
         {agentNote("only"), agentNote("d"), agentNote("e"), agentNote("f")}},
        // The last line, counted once it decoded, is read again until its line feed comes: what
        // stands there after a rewrite that keeps the bytes before it is a new line.
        {"a last line without its line feed taken, then written anew in place after the others",
         [&](const QString &log, auto &read) {
             appendBytes(log, agentNoteLine("d").chopped(1));
             read();
             const QByteArray kept = agentNoteLine("a") + agentNoteLine("b") + agentNoteLine("c");
             writeBytes(log, kept + agentNoteLine("x"));
         },
         {agentNote("d"), agentNote("x")}},
        // The lines the list holds are not taken again.
        {"written anew in place with its first line left out",
         [&](const QString &log, auto &) {
             writeBytes(log, agentNoteLine("b") + agentNoteLine("c") + agentNoteLine("d"));
         },
         {agentNote("d")}},
        {"a line read half-written, then finished",
         [&](const QString &log, auto &read) {
             appendBytes(log, agentNoteLine("d").left(20));
             read();
             appendBytes(log, agentNoteLine("d").mid(20));
         },
         {agentNote("d")}},
        // Another file: its lines are all unread, and those the list holds are not taken again.
        {"replaced by a shorter file",
         [&](const QString &log, auto &) {
             writeBytes(log + ".new", agentNoteLine("c") + agentNoteLine("n"));
             ASSERT_EQ(std::rename(QFile::encodeName(log + ".new"), QFile::encodeName(log)), 0);
         },
         {agentNote("n")}},
    };
    int folder = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString data = root.path() + "/data/T/" + QString::number(++folder);
        const QString log = data + "/session.jsonl";
        SessionStore store;
        store.openSession(root.path() + "/sessions/T/" + QString::number(folder), data);
        appendBytes(log, agentNoteLine("a") + agentNoteLine("b") + agentNoteLine("c"));
        store.reloadNow();
        ASSERT_EQ(store.events(), QList<SessionEvent>({agentNote("a"), agentNote("b"), agentNote("c")}));
        c.change(log, [&] { store.reloadNow(); });
        store.reloadNow();
        EXPECT_EQ(store.events().mid(3), c.taken);
    }
}

// One row of the table below: the log the store has read, or not, before the reading; the agent's
// rewrite, landing before the reading's read numbered `at`.
struct RewriteWhileRead
{
    bool readingOn = false; // the store read `notes` before; the reading reads what came after
    QStringList notes;
    enum class NewLog {
        longer,           // lines on top and at the end
        shorter,          // shorter than what the reading has read
        withALineFarDown, // one line put in four fifths down: a large log's first read unchanged
    } newLog = NewLog::longer;
    int at = 1;
};

const QStringList kAppendedBefore = {"appended 1", "appended 2"}; // what the reading on reads
const QStringList kOnTop = {"top 1", "top 2", "top 3"};
const QStringList kAtTheEnd = {"e", "f", "g"};
const QStringList kAfterwards = {"h"};

// The notes the list holds after a rewrite: those of the new log, and those it held before that
// the new log left out.
QStringList heldAfter(const QStringList &held, const QStringList &rewritten)
{
    QStringList leftOut = held;
    for (const QString &text : rewritten)
        leftOut.removeOne(text);
    QStringList texts = rewritten + leftOut;
    texts.sort();
    return texts;
}

// Runs the row in a folder of its own; `rewrote` says whether the rewrite landed during the
// reading, false once `at` is past the reading's last read.
void rewriteWhileRead(const RewriteWhileRead &row, const QString &folder, bool &rewrote)
{
    const QString log = folder + "/data/session.jsonl";
    SessionStore store;
    store.openSession(folder + "/session", folder + "/data");
    QStringList before = row.notes;
    appendBytes(log, notesLines(row.notes));
    if (row.readingOn) {
        store.reloadNow();
        before += kAppendedBefore;
        appendBytes(log, notesLines(kAppendedBefore));
    }
    QStringList rewritten;
    switch (row.newLog) {
    case RewriteWhileRead::NewLog::longer:
        rewritten = kOnTop + before + kAtTheEnd;
        break;
    case RewriteWhileRead::NewLog::shorter: // the later half of the log and one note, less than one read
        rewritten = before.mid(before.size() / 2 + 1) + kAtTheEnd.first(1);
        break;
    case RewriteWhileRead::NewLog::withALineFarDown:
        rewritten = before;
        rewritten.insert(before.size() * 4 / 5, QStringLiteral("put in far down"));
        break;
    }
    rewrote = false;
    std::string noWatch;
    const bool readsHeld = reloadWithReadsHeld(store, log, noWatch, [&](int read) {
        if (read == row.at) {
            writeBytes(log, notesLines(rewritten));
            rewrote = true;
        }
    });
    if (!readsHeld)
        GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << noWatch;
    QStringList held = row.readingOn ? row.notes : QStringList();
    if (rewrote) {
        EXPECT_EQ(sortedNoteTexts(store.events()), heldAfter(held, rewritten))
            << "the reading gives the new log";
    } else {
        ASSERT_GT(row.at, 1) << "the reading's reads were not held";
        held = before;
        writeBytes(log, notesLines(rewritten)); // after the reading's last read: the last row
    }
    appendBytes(log, notesLines(kAfterwards));
    store.reloadNow();
    EXPECT_EQ(sortedNoteTexts(store.events()), heldAfter(held, rewritten + kAfterwards));
}

// The agent writes the log anew in place at the very moment a reading reads it: a fanotify watch
// holds each of the reading's reads, and the rewrite lands before the read numbered `at` is let
// through, for each read the reading makes. The reading is the first of the log, or one that reads
// on from where the last ended; the log is small (one read) or larger than one read; the new log is
// longer than the old, shorter than what the reading has read, or the old with a line put in past
// the first read. The reading gives the new log,
// every note of it once, besides what the list held before; so does the next one, after a note
// appended.
TEST(SessionStoreReadPosition, aLogWrittenAnewInPlaceWhileItIsReadIsTakenWhole)
{
    QStringList many;
    for (int i = 0; i < 1000; ++i) // about 90 KB: more than one read
        many.append(QStringLiteral("note %1").arg(i, 4, 10, QLatin1Char('0')));
    const QStringList few = {"a", "b", "c", "d"};
    QTemporaryDir root;
    int folder = 0;
    for (const bool readingOn : {false, true}) {
        for (const QStringList &notes : {few, many}) {
            for (const auto &[newLog, how] :
                 {std::pair{RewriteWhileRead::NewLog::longer, "longer"},
                  std::pair{RewriteWhileRead::NewLog::shorter, "shorter"},
                  std::pair{RewriteWhileRead::NewLog::withALineFarDown, "with a line far down"}}) {
                bool rewrote = true;
                for (int at = 1; rewrote; ++at) {
                    SCOPED_TRACE(std::string(readingOn ? "reading on" : "first reading") + ", " +
                                 std::to_string(notes.size()) + " notes, rewritten " + how + " at read " +
                                 std::to_string(at));
                    rewriteWhileRead({readingOn, notes, newLog, at},
                                     root.path() + "/" + QString::number(++folder), rewrote);
                    if (HasFatalFailure() || IsSkipped())
                        return;
                }
            }
        }
    }
}

// The agent writes the log anew twice while one reading on reads it, before each pair of its reads:
// first with lines on top, then as it was with other lines at the end. The reading begins again as
// often as it is overtaken, and never joins the end of one of these logs to the top of another: no
// line is taken twice, and after the next reading the list holds the last log.
TEST(SessionStoreReadPosition, aReadingOvertakenByTwoRewritesTakesNoLineTwice)
{
    const QStringList notes = {"a", "b", "c"};
    const QStringList first = kOnTop + notes + QStringList{"d", "first"};
    const QStringList last = notes + QStringList{"d"} + kAtTheEnd + QStringList{"last"};
    QTemporaryDir root;
    int folder = 0;
    for (int firstAt = 1; firstAt <= 4; ++firstAt) {
        for (int lastAt = firstAt + 1; lastAt <= 10; ++lastAt) {
            SCOPED_TRACE("rewritten before reads " + std::to_string(firstAt) + " and " +
                         std::to_string(lastAt));
            const QString here = root.path() + "/" + QString::number(++folder);
            const QString log = here + "/data/session.jsonl";
            SessionStore store;
            store.openSession(here + "/session", here + "/data");
            appendBytes(log, notesLines(notes));
            store.reloadNow();
            appendBytes(log, notesLines({"d"}));
            std::string noWatch;
            bool lastWritten = false;
            const bool readsHeld = reloadWithReadsHeld(store, log, noWatch, [&](int read) {
                if (read == firstAt)
                    writeBytes(log, notesLines(first));
                if (read == lastAt) {
                    writeBytes(log, notesLines(last));
                    lastWritten = true;
                }
            });
            if (!readsHeld)
                GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << noWatch;
            EXPECT_NE(store.lastKnownLineCount(), 0) << "the reading gave up";
            QStringList texts = sortedNoteTexts(store.events());
            EXPECT_EQ(texts.removeDuplicates(), 0) << "a line taken twice: " << texts.join(' ').toStdString();
            if (!lastWritten) // past the reading's last read
                writeBytes(log, notesLines(last));
            store.reloadNow();
            texts = sortedNoteTexts(store.events());
            EXPECT_EQ(texts.removeDuplicates(), 0) << "a line taken twice: " << texts.join(' ').toStdString();
            for (const QString &text : last)
                EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " of the last log is missing";
        }
    }
}

// The agent writes the log anew before every read of a reading, so that no two of its reads see one
// log: the reading takes none of their lines. The next reading reads the log from its top, as a log
// written anew: the lines the list holds that the new log moved down are not taken twice.
TEST(SessionStoreReadPosition, aReadingThatNoTwoReadsSawAlikeIsFollowedByOneOfTheWholeLog)
{
    QTemporaryDir root;
    const QString log = root.path() + "/data/session.jsonl";
    SessionStore store;
    store.openSession(root.path() + "/session", root.path() + "/data");
    const QStringList notes = {"a", "b", "c"};
    appendBytes(log, notesLines(notes));
    store.reloadNow();
    ASSERT_EQ(sortedNoteTexts(store.events()), notes);
    appendBytes(log, notesLines({"d"}));
    std::string noWatch;
    const bool readsHeld = reloadWithReadsHeld(store, log, noWatch, [&](int read) {
        // Logs of other lengths in turn, each with a last line of its own: no two reads see one log.
        const QStringList last = {QStringLiteral("written before read %1").arg(read)};
        writeBytes(log, read % 2 ? notesLines(kOnTop + notes + last)
                                 : notesLines(notes + QStringList{"d", "f"} + last));
    });
    if (!readsHeld)
        GTEST_SKIP() << "no fanotify permission events (they need CAP_SYS_ADMIN): " << noWatch;
    // Lines of the second log may stand through two reads that the log at their offsets was
    // written anew between: those are taken, none twice.
    const QStringList heldThen = sortedNoteTexts(store.events());
    for (const QString &text : notes)
        EXPECT_EQ(heldThen.count(text), 1) << text.toStdString();
    for (const QString &text : heldThen)
        EXPECT_TRUE((notes + QStringList{"d", "f"}).contains(text)) << text.toStdString();

    writeBytes(log, notesLines(kOnTop + notes + kAtTheEnd));
    store.reloadNow();
    EXPECT_EQ(sortedNoteTexts(store.events()), heldAfter(heldThen, kOnTop + notes + kAtTheEnd));
}

} // namespace
