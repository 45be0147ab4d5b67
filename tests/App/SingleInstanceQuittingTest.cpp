#include "App/SingleInstance.h"

#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The Pallwyn that runs already, as a later start meets it: it holds the lock and listens beside
// it, and does with the start's request what the case says.
class RunningOne
{
public:
    explicit RunningOne(const QString &folder)
    {
        m_lockFd = ::open(QFile::encodeName(QDir(folder).filePath("pallwyn.lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_holdsLock = m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
        m_listening = m_server.listen(QDir(folder).filePath("pallwyn.socket"));
    }
    ~RunningOne() { end(); }

    bool isReady() const { return m_holdsLock && m_listening; }

    // The start's connection once it has sent its request; null until then.
    QLocalSocket *request()
    {
        if (!m_connection && m_server.hasPendingConnections())
            m_connection = m_server.nextPendingConnection();
        return m_connection && m_connection->canReadLine() ? m_connection : nullptr;
    }

    // The program ends: whatever it still held goes with it.
    void end()
    {
        m_server.close();
        if (m_lockFd >= 0)
            ::close(m_lockFd);
        m_lockFd = -1;
    }

private:
    QLocalServer m_server;
    QLocalSocket *m_connection = nullptr;
    int m_lockFd = -1;
    bool m_holdsLock = false;
    bool m_listening = false;
};

bool socketFileIn(const QTemporaryDir &folder)
{
    return QFile::exists(folder.filePath(QStringLiteral("pallwyn.socket")));
}

// A start while another Pallwyn runs: shown where that one answers, refused where it hangs, and
// where it quits (its connection dropped unanswered, then its end) the start takes its place.
TEST(SingleInstanceQuittingTest, ALaterStartMeetsTheRunningOneAnsweringHangingOrQuitting)
{
    enum class Running { answers, hangs, quits };
    struct Case
    {
        const char *name;
        Running running;
        bool startRuns;
        int exitCode;
    };
    const Case cases[] = {
        {"it answers", Running::answers, false, 0},
        {"it hangs", Running::hangs, false, 1},
        {"it quits", Running::quits, true, 0},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        RunningOne running(folder.path());
        ASSERT_TRUE(running.isReady()) << c.name;

        std::atomic<bool> claimed = false;
        std::atomic<bool> done = false;
        int exitCode = -1;
        std::thread laterStart([&] {
            SingleInstance instance(folder.path());
            claimed = instance.claim();
            exitCode = instance.exitCode();
            done = true;
        });
        QLocalSocket *request = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (request = running.request()) != nullptr; })) << c.name;
        EXPECT_EQ(request->readLine(), "show\n") << c.name;
        if (c.running == Running::answers) {
            request->write("shown\n");
            request->flush();
        } else if (c.running == Running::quits) {
            request->abort();
            running.end();
        }
        // A hanging one is given the start's whole wait for an answer.
        EXPECT_TRUE(processEventsUntil([&] { return done.load(); }, 30000)) << c.name;
        laterStart.join();
        EXPECT_EQ(claimed, c.startRuns) << c.name;
        if (!c.startRuns)
            EXPECT_EQ(exitCode, c.exitCode) << c.name;
    }
}

} // namespace

// The socket a second start looks for goes with the instance's end, and as soon as it stops
// answering: closing the server removes it, and nothing else is asked to.
TEST(SingleInstanceQuittingTest, ItsSocketGoesWhenItStopsAnsweringOrEnds)
{
    for (const bool stopsAnswering : {true, false}) {
        SCOPED_TRACE(stopsAnswering ? "stops answering" : "ends");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        {
            SingleInstance instance(folder.path());
            ASSERT_TRUE(instance.claim());
            ASSERT_TRUE(socketFileIn(folder));
            if (stopsAnswering) {
                instance.stopAnswering();
                EXPECT_FALSE(socketFileIn(folder));
            }
        }
        EXPECT_FALSE(socketFileIn(folder));
    }
}
