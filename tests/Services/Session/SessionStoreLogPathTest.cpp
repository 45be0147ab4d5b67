// What stands at the log's path when an event is appended. A path that cannot be looked at tells
// nothing about the log: the log held open goes on being written. A path that holds a link, a FIFO
// or a folder does not hold the log: nothing is opened there, nothing is written through it, the log
// held open goes on being written, and the store says once that the log's path no longer holds it.
#include "Services/Session/SessionStore.h"
#include "support/SessionEventPrinter.h"
#include "support/SessionLogFiles.h"
#include "support/WithoutFileAccessOverride.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace SessionLogFiles;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Ends the test program with a failure when what it guards has not ended within a minute, instead
// of leaving it blocked for good (a FIFO opened for reading waits for a writer).
class HangGuard
{
public:
    explicit HangGuard(std::string what)
        : m_what(std::move(what)), m_thread([this] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, 60s, [this] { return m_done; })) {
                  std::fprintf(stderr, "Still blocked after a minute: %s\n", m_what.c_str());
                  std::_Exit(1);
              }
          })
    {}
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the members it uses are there
};

// A watched session whose log holds one event, and the store's notices about its log.
struct WatchedSession
{
    WatchedSession(const QString &root, const QString &name)
        : sessions(root + "/sessions/T/" + name), data(root + "/data/T/" + name), log(data + "/session.jsonl")
    {
        QObject::connect(&store, &SessionStore::logReopened, [this] { ++reopened; });
        QObject::connect(&store, &SessionStore::logPathLost, [this] { ++pathLost; });
        store.openSession(sessions, data);
        store.startWatching(data);
        store.appendEvent(userNote("first"));
    }

    QString sessions;
    QString data;
    QString log;
    SessionStore store{20ms};
    int reopened = 0;
    int pathLost = 0;
};

TEST(SessionStoreLogPath, aPathThatCannotBeLookedAtKeepsTheLogHeldOpen)
{
    QTemporaryDir root;
    const struct
    {
        const char *what;
        std::function<void(const QString &data)> block;
        std::function<void(const QString &data)> unblock;
    } cases[] = {
        {"the data folder cannot be searched",
         [](const QString &data) { ASSERT_EQ(::chmod(encoded(data), 0), 0); },
         [](const QString &data) { ASSERT_EQ(::chmod(encoded(data), 0700), 0); }},
        {"the data folder's name holds a file",
         [](const QString &data) {
             ASSERT_TRUE(QFile::rename(data, data + ".aside"));
             QFile file(data);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         [](const QString &data) {
             ASSERT_TRUE(QFile::remove(data));
             ASSERT_TRUE(QFile::rename(data + ".aside", data));
         }},
    };
    int folder = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WatchedSession session(root.path(), QString::number(++folder));
        c.block(session.data);
        {
            const WithoutFileAccessOverride asTheOwner;
            EXPECT_NO_THROW(session.store.appendEvent(userNote("second")));
        }
        c.unblock(session.data);
        EXPECT_EQ(bytesOf(session.log), userNoteLine("first") + userNoteLine("second"));
        EXPECT_EQ(session.store.events(), QList<SessionEvent>({userNote("first"), userNote("second")}));
        EXPECT_EQ(session.reopened, 0);
        EXPECT_EQ(session.pathLost, 0);
    }
}

TEST(SessionStoreLogPath, aPathThatHoldsNoLogIsNeverOpened)
{
    QTemporaryDir root;
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere.txt"));
    writeBytes(elsewhere, "someone else's file\n");
    const struct
    {
        const char *what;
        std::function<void(const QString &log)> put;
    } cases[] = {
        {"a link to another file",
         [&](const QString &log) { ASSERT_EQ(::symlink(encoded(elsewhere), encoded(log)), 0); }},
        {"a FIFO", [](const QString &log) { ASSERT_EQ(::mkfifo(encoded(log), 0600), 0); }},
        {"a folder", [](const QString &log) { ASSERT_TRUE(QDir().mkdir(log)); }},
    };
    int folder = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HangGuard guard(c.what); // outlives the session, whose end waits for its watcher
        WatchedSession session(root.path(), QString::number(++folder));
        // The log is moved aside, the descriptor held open going with it, and the path gets the thing.
        const QString aside = session.log + ".aside";
        ASSERT_TRUE(QFile::rename(session.log, aside));
        c.put(session.log);

        EXPECT_NO_THROW(session.store.appendEvent(userNote("second")));
        EXPECT_NO_THROW(session.store.appendEvent(userNote("third")));
        session.store.reloadNow(); // what the end of a session does before its transcript
        EXPECT_EQ(bytesOf(aside), userNoteLine("first") + userNoteLine("second") + userNoteLine("third"));
        EXPECT_EQ(bytesOf(elsewhere), "someone else's file\n");
        EXPECT_EQ(session.store.events(),
                  QList<SessionEvent>({userNote("first"), userNote("second"), userNote("third")}));
        EXPECT_EQ(session.reopened, 0);
        EXPECT_EQ(session.pathLost, 1); // said once, not at every event
    }
}

} // namespace
