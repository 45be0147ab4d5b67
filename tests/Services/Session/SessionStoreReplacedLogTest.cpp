// An agent that writes the log anew (through a rename, or by removing it and writing a new file)
// while the store writes nothing: the watcher follows the new file at once, takes its lines that
// the list does not hold yet, and the agent's notes appended afterwards.
#include "Services/Session/SessionStore.h"
#include "support/EventLoop.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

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

} // namespace
