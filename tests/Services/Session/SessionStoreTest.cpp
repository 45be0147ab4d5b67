/*
 * Tests how SessionStore lays out a session on disk and writes its log. Opening makes the image
 * and data folders, an empty log and an instructions file, and keeps any log or instructions
 * already there. Each appended event becomes one line at the current end of the file, after lines
 * from other writers. When the log is removed or replaced, the store follows the log's path. An
 * event that cannot be encoded, or an open that fails, leaves the earlier state as it was. Each
 * test gets its own temporary root and a fresh store.
 */
#include "Services/Session/SessionStore.h"
#include "Extensions/Error.h"
#include "support/EventLoop.h"

#include "support/SessionEventPrinter.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Every note carries this one timestamp, so an event built by note() compares equal to the one the
// store wrote and kept.
const QString kTime = QStringLiteral("2026-03-05T14:30:45Z");

SessionEvent note(const QString &text)
{
    // The expected lines below show that the store writes these fields with their keys in
    // alphabetical order: text, timestamp, type.
    return UserNoteEvent{QStringLiteral("user_note"), kTime, text};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be read gives a marker, not empty bytes, so a missing log can never pass
    // a check for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A text file's lines, so that a difference shows as text.
QStringList linesOf(const QByteArray &bytes)
{
    // A trailing line feed leaves an empty last element, so a difference in the final line feed
    // shows up in the comparison too.
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'));
}

// The data folder's CLAUDE.md as it must read, word for word: 47 lines, 1918 bytes, no line feed
// after the last.
QStringList expectedInstructions()
{
    // The fixture path is built from a compile-time source directory, so the test does not depend
    // on the working directory.
    return linesOf(readAll(
        QStringLiteral(PALLWYN_SOURCE_DIR "/tests/Services/Session/fixtures/session-data-instructions.md")));
}

// The default mode truncates the file. Tests pass Append to act as another writer. A failed ASSERT
// here returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

class SessionStoreTest : public ::testing::Test
{
protected:
    // The session folder and the data folder share the same leaf name under the two roots
    // "sessions" and "data".
    QString sessionDir() const { return m_root.path() + "/sessions/Work/2026-03-05_143045_Standup_k3x9"; }
    QString dataDir() const { return m_root.path() + "/data/Work/2026-03-05_143045_Standup_k3x9"; }
    // The log lives in the data folder, not in the session folder.
    QString log() const { return dataDir() + "/session.jsonl"; }

    // Members are destroyed in reverse order, so m_store goes before the temporary folder it
    // writes into is removed.
    QTemporaryDir m_root;
    SessionStore m_store;
};

TEST_F(SessionStoreTest, openingMakesFoldersEmptyLogAndInstructions)
{
    m_store.openSession(sessionDir(), dataDir());
    EXPECT_TRUE(QFileInfo(sessionDir() + "/images").isDir());
    EXPECT_TRUE(QFileInfo(dataDir()).isDir());
    EXPECT_EQ(readAll(log()), QByteArray());
    const QByteArray instructions = readAll(dataDir() + "/CLAUDE.md");
    EXPECT_EQ(linesOf(instructions), expectedInstructions());
    // Besides the line-by-line match, the byte count pins down the exact encoding and that no line
    // feed follows the last line.
    EXPECT_EQ(instructions.size(), 1918);
    EXPECT_TRUE(instructions.contains("\n{\"type\":\"agent_note\",\"timestamp\":\"2026-03-05T14:30:45Z\","
                                      "\"text\":\"Your message here\",\"agent\":\"claude\"}\n"));
    // The written file must hold a literal backslash-n inside the example code, not a real line
    // break.
    EXPECT_TRUE(instructions.contains("\n    f.write(event + \"\\n\")\n"));
    EXPECT_TRUE(instructions.endsWith("- Avoid `echo` for writing JSON \xe2\x80\x94 shell escaping can "
                                      "corrupt special characters like `!`."));
    EXPECT_TRUE(m_store.isSessionOpen());
}

TEST_F(SessionStoreTest, openingKeepsAnExistingLogAndInstructions)
{
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    const QByteArray existing = "{\"text\":\"1\",\"timestamp\":\"t\",\"type\":\"user_note\"}\n"
                                "{\"text\":\"2\",\"timestamp\":\"t\",\"type\":\"user_note\"}\n"
                                "{\"text\":\"3\",\"timestamp\":\"t\",\"type\":\"user_note\"}\n";
    writeFile(log(), existing);
    writeFile(dataDir() + "/CLAUDE.md", "my own text");
    m_store.openSession(sessionDir(), dataDir());
    EXPECT_EQ(readAll(log()), existing);
    EXPECT_EQ(readAll(dataDir() + "/CLAUDE.md"), QByteArray("my own text"));
    m_store.appendEvent(note("fourth"));
    EXPECT_EQ(readAll(log()),
              existing + R"({"text":"fourth","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})" + "\n");
    // Lines already in the log are not loaded on open: events() holds only what this store
    // appended since opening.
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({note("fourth")}));
}

TEST_F(SessionStoreTest, appendsLinesInOrderAfterOtherWriters)
{
    m_store.openSession(sessionDir(), dataDir());
    m_store.appendEvent(note("one"));
    const QByteArray agentLine =
        R"({"type":"agent_note","timestamp":"2026-03-05T14:30:46Z","text":"between","agent":"claude"})"
        "\n";
    // The agent's line lands between the store's own writes, so the store's second line must go at
    // the file's current end.
    writeFile(log(), agentLine, QIODevice::Append);
    m_store.appendEvent(note("two"));
    EXPECT_EQ(readAll(log()), R"({"text":"one","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})"
                              "\n" +
                                  agentLine +
                                  R"({"text":"two","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})"
                                  "\n");
    // The other writer's line is in the file but not in events(), because nothing watches the log
    // here.
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({note("one"), note("two")}));
}

// Someone else's last line without its line feed stays as it is, and the store's line starts on a
// line of its own instead of being glued onto it.
TEST_F(SessionStoreTest, appendsOnALineOfItsOwnAfterAnUnfinishedLastLine)
{
    const QByteArray first = R"({"text":"first","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})" "\n";
    const QByteArray mine = R"({"text":"mine","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})" "\n";
    const struct
    {
        const char *what;
        QByteArray tail;
        // With 3, the tail is a whole JSON line that decodes alongside first and mine. With 2, the
        // torn fragment fails to decode and only first and mine remain.
        qsizetype linesThatDecode;
    } cases[] = {
        {"an agent's line without its line feed",
         R"({"type":"agent_note","timestamp":"2026-03-05T14:30:46Z","text":"no line feed","agent":"claude"})", 3},
        {"a fragment a full disk tore off", R"({"te)", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.what);
        const QString data = m_root.path() + "/data/T/" + name;
        // Each case opens a new session on the same store. The events() check below shows that
        // opening starts the list afresh.
        m_store.openSession(m_root.path() + "/sessions/T/" + name, data);
        m_store.appendEvent(note("first"));
        writeFile(data + "/session.jsonl", c.tail, QIODevice::Append);
        m_store.appendEvent(note("mine"));
        // The store adds exactly one line feed before its own line, and only because the file did
        // not already end with one.
        EXPECT_EQ(readAll(data + "/session.jsonl"), first + c.tail + "\n" + mine);
        EXPECT_EQ(m_store.events(), QList<SessionEvent>({note("first"), note("mine")}));
        const SessionLogSnapshot read = SessionStoreLogReader::snapshot(readAll(data + "/session.jsonl"));
        EXPECT_EQ(read.decoded.size(), c.linesThatDecode);
        EXPECT_EQ(read.decoded.last().second, note("mine"));
    }
}

// The log held open is still the file at its path: when the data folder is removed, or the log is
// removed or replaced by another file, the next event goes to the path, made anew where it is gone,
// and the store says so once.
TEST_F(SessionStoreTest, followsTheLogToItsPathWhenItIsRemovedOrReplaced)
{
    // Builds a line exactly as the store writes it for a given text.
    const auto line = [](const char *text) {
        return QByteArray(R"({"text":")") + text + R"(","timestamp":"2026-03-05T14:30:45Z","type":"user_note"})" "\n";
    };
    const struct
    {
        const char *what;
        std::function<void(const QString &sessions, const QString &data)> change;
        QByteArray keptAtPath; // what the path holds before the next event
    } cases[] = {
        {"both of the session's folders removed",
         [](const QString &sessions, const QString &data) {
             QDir(sessions).removeRecursively();
             QDir(data).removeRecursively();
         },
         ""},
        {"the log removed", [](const QString &, const QString &data) { QFile::remove(data + "/session.jsonl"); }, ""},
        {"the log replaced by an editor's new file",
         [](const QString &, const QString &data) {
             writeFile(data + "/edited", "{\"edited\": true}\n");
             QFile::remove(data + "/session.jsonl");
             QFile::rename(data + "/edited", data + "/session.jsonl");
         },
         "{\"edited\": true}\n"},
    };
    // Gives each case its own pair of folders.
    int folder = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store per case, so reopened counts only this case's signal.
        SessionStore store;
        int reopened = 0;
        QObject::connect(&store, &SessionStore::logReopened, [&] { ++reopened; });
        const QString sessions = m_root.path() + "/sessions/T/" + QString::number(++folder);
        const QString data = m_root.path() + "/data/T/" + QString::number(folder);
        store.openSession(sessions, data);
        store.appendEvent(note("first"));
        c.change(sessions, data);

        store.appendEvent(note("second"));
        // The store writes the new event after whatever the path holds. After a removal it writes
        // into a new file, recreating any missing folders.
        EXPECT_EQ(readAll(data + "/session.jsonl"), c.keptAtPath + line("second"));
        EXPECT_EQ(reopened, 1);
        // A reopen also restores the instructions file and the images folder when the folders were
        // removed.
        EXPECT_EQ(linesOf(readAll(data + "/CLAUDE.md")), expectedInstructions());
        EXPECT_TRUE(QFileInfo(sessions + "/images").isDir());

        store.appendEvent(note("third"));
        EXPECT_EQ(readAll(data + "/session.jsonl"), c.keptAtPath + line("second") + line("third"));
        // Once the store follows the new file, the next append does not reopen it again.
        EXPECT_EQ(reopened, 1);
        // Events from before and after the reopen stay in one list.
        EXPECT_EQ(store.events(), QList<SessionEvent>({note("first"), note("second"), note("third")}));
    }
}

TEST_F(SessionStoreTest, appendWithoutAnOpenLogDoesNothing)
{
    // Without an open session, appending neither throws nor keeps anything.
    EXPECT_NO_THROW(m_store.appendEvent(note("before")));
    EXPECT_TRUE(m_store.events().isEmpty());
    m_store.openSession(sessionDir(), dataDir());
    m_store.appendEvent(note("kept"));
    m_store.closeSession();
    EXPECT_NO_THROW(m_store.appendEvent(note("after")));
    // One line feed means only "kept" reached the log. The append after close wrote nothing.
    EXPECT_EQ(readAll(log()).count('\n'), 1);
    EXPECT_EQ(m_store.events(), QList<SessionEvent>({note("kept")})); // kept until the next open
    EXPECT_FALSE(m_store.isSessionOpen());
}

TEST_F(SessionStoreTest, anEventThatCannotBeEncodedIsNeitherWrittenNorKept)
{
    m_store.openSession(sessionDir(), dataDir());
    m_store.appendEvent(note("one"));
    // A NaN confidence cannot be encoded, so appending it must throw.
    TranscriptionChunkEvent bad(QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN(),
                                AudioSource::mic);
    EXPECT_THROW(m_store.appendEvent(bad), Error);
    // After the failure, the log still has one line and the list still has one event.
    EXPECT_EQ(readAll(log()).count('\n'), 1);
    EXPECT_EQ(m_store.events().size(), 1);
}

TEST_F(SessionStoreTest, aFolderThatCannotBeMadeFailsTheOpenAndKeepsTheSession)
{
    m_store.openSession(sessionDir(), dataDir());
    m_store.appendEvent(note("one"));
    // A regular file where a folder is needed makes creating anything below it fail.
    writeFile(m_root.path() + "/blocker", "a file, not a folder");
    EXPECT_THROW(m_store.openSession(m_root.path() + "/blocker/s", m_root.path() + "/blocker/d"), Error);
    // The failed open leaves the earlier session open, and it keeps writing to its own log.
    EXPECT_TRUE(m_store.isSessionOpen());
    EXPECT_EQ(m_store.events().size(), 1);
    m_store.appendEvent(note("two"));
    EXPECT_EQ(readAll(log()).count('\n'), 2);
}

TEST_F(SessionStoreTest, aLogThatCannotBeOpenedFailsTheOpen)
{
    // A folder at the log's path makes opening the log fail with a directory error.
    ASSERT_TRUE(QDir().mkpath(log())); // a folder where the log belongs
    try {
        m_store.openSession(sessionDir(), dataDir());
        ADD_FAILURE() << "no error";
    } catch (const Error &error) {
        // The error carries the file system's errno value as its code.
        EXPECT_EQ(error.code(), EISDIR);
    }
    EXPECT_FALSE(m_store.isSessionOpen());
    // Writing the instructions came before opening the log and is not undone, yet no session is
    // left open.
    EXPECT_TRUE(QFileInfo(dataDir() + "/CLAUDE.md").isFile()); // the steps before stay done
}

} // namespace
