#pragma once

#include <QProcess>

// A real compositing manager (xcompmgr) on the test's display, started and stopped by the test and
// stopped by its process id when the object goes. It owns the display's _NET_WM_CM_S0 selection a
// moment after it starts; a test waits for what follows from that rather than for the start.
class CompositingManager
{
public:
    CompositingManager() = default;
    CompositingManager(const CompositingManager &) = delete;
    CompositingManager &operator=(const CompositingManager &) = delete;
    ~CompositingManager() { stop(); }

    bool start()
    {
        m_process.start(QStringLiteral("xcompmgr"), {});
        return m_process.waitForStarted(10000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};
