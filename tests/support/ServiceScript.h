#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One private service started by a script of scripts/services (pulse-daemon.sh, xvfb.sh,
// avahi-services.sh), seen from a test program. Every script keeps the contract written at the top
// of scripts/services/service-lib.sh:
//     SCRIPT start DIR OWNER_PID [OPTIONS...]   prints VAR=value lines, exits 0 once ready
//     SCRIPT stop DIR                           stops the service by the process ids kept in DIR
// DIR is a temporary folder this object owns; OWNER_PID is this process, so the script's watcher
// stops the service when the test program crashes or is killed, and nothing is left running.
//
// Blocking: start() and stop() wait for the script (start for at most a minute). They run QProcess
// synchronously, so they may be called before the QCoreApplication exists. Not thread-safe; use it
// from the thread that made it.
class ServiceScript
{
public:
    // The exit code with which a script says the service cannot run on this machine.
    static constexpr int UnavailableExitCode = 77;

    // scriptName: a file of scripts/services, e.g. "xvfb.sh".
    explicit ServiceScript(const QString &scriptName);
    ~ServiceScript(); // stops the service
    ServiceScript(const ServiceScript &) = delete;
    ServiceScript &operator=(const ServiceScript &) = delete;

    // Runs `start DIR OWNER_PID options...` and keeps the values it printed. On failure the
    // service is stopped, error (when given) says why with the script's own words, and
    // isUnavailable() tells whether the script declared the service impossible here.
    bool start(const QStringList &options = {}, QString *error = nullptr);
    // Runs `stop DIR`; nothing happens when the service is not running.
    void stop();

    bool isRunning() const { return m_running; }
    bool isUnavailable() const { return m_unavailable; }
    // What the last successful start printed, by variable name ("" when it printed no such name).
    QString value(const QString &name) const { return m_values.value(name); }
    const QMap<QString, QString> &values() const { return m_values; }
    // Sets the named values in this process's environment, so that it and the programs it starts
    // reach this service rather than the user's. A name the script did not print is left alone.
    void exportValues(const QStringList &names) const;

    // The folder of the service's own files (sockets, logs, pid files).
    QString directory() const { return m_dir.path(); }
    // The process whose end stops the service; this process unless a test says otherwise (to
    // prove that the watch works without ending itself). Read by the next start().
    void setOwnerPid(qint64 pid) { m_ownerPid = pid; }

    static QString scriptPath(const QString &scriptName);

private:
    QString m_scriptName;
    QTemporaryDir m_dir;
    qint64 m_ownerPid;
    QMap<QString, QString> m_values;
    bool m_running = false;
    bool m_unavailable = false;
};
