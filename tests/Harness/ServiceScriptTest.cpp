#include "support/EventLoop.h"
#include "support/ServiceScript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>
#include <optional>

namespace {
// True while the process runs. An ended process that nobody has reaped yet (an orphan, where the
// first process of a container does not reap) still answers kill(pid, 0); its state says Z.
bool processRunning(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const qsizetype afterName = fields.lastIndexOf(')');
    return afterName < 0 || fields.mid(afterName + 2, 1) != "Z";
}

bool processEnds(qint64 pid)
{
    return processEventsUntil([pid] { return !processRunning(pid); }, 20000);
}

struct ScriptCase
{
    const char *script;
    QStringList options;
    QStringList pidNames; // the VAR=value lines that name a process of the service
};

std::ostream &operator<<(std::ostream &out, const ScriptCase &scriptCase)
{
    return out << scriptCase.script << ' ' << qPrintable(scriptCase.options.join(' '));
}

class ServiceScriptContract : public ::testing::TestWithParam<ScriptCase>
{
protected:
    // Starts the service of this case; skips the test where the script says it cannot run here.
    void start(ServiceScript &service)
    {
        QString error;
        const bool started = service.start(GetParam().options, &error);
        if (!started && service.isUnavailable())
            GTEST_SKIP() << qPrintable(error);
        ASSERT_TRUE(started) << qPrintable(error);
        for (const QString &name : GetParam().pidNames) {
            const qint64 pid = service.value(name).toLongLong();
            ASSERT_TRUE(processRunning(pid)) << qPrintable(name) << " = " << qPrintable(service.value(name));
            m_pids << pid;
        }
    }

    QList<qint64> m_pids;
};

TEST_P(ServiceScriptContract, StopEndsEveryProcessOfTheService)
{
    ServiceScript service(QString::fromLatin1(GetParam().script));
    start(service);
    if (IsSkipped())
        return;
    service.stop();
    EXPECT_FALSE(service.isRunning());
    for (qint64 pid : m_pids)
        EXPECT_FALSE(processRunning(pid)) << pid;
}

// A test program that crashes never runs stop: the watcher ends the service when its owner ends.
TEST_P(ServiceScriptContract, TheServiceEndsWithItsOwner)
{
    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(owner.waitForStarted());
    ServiceScript service(QString::fromLatin1(GetParam().script));
    service.setOwnerPid(owner.processId());
    start(service);
    if (IsSkipped())
        return;

    owner.kill();
    owner.waitForFinished();
    for (qint64 pid : m_pids)
        EXPECT_TRUE(processEnds(pid)) << pid;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ServiceScriptContract,
    ::testing::Values(
        ScriptCase{"pulse-daemon.sh", {}, {QStringLiteral("PULSE_DAEMON_PID")}},
        ScriptCase{"xvfb.sh",
                   {QStringLiteral("--tray"), QStringLiteral("--compositor")},
                   {QStringLiteral("XVFB_PID"), QStringLiteral("TRAY_HOST_PID"), QStringLiteral("COMPOSITOR_PID")}},
        ScriptCase{"avahi-services.sh", {}, {QStringLiteral("SYSTEM_BUS_PID"), QStringLiteral("AVAHI_DAEMON_PID")}},
        ScriptCase{"accessibility-bus.sh", {},
                   {QStringLiteral("SESSION_BUS_PID"), QStringLiteral("ACCESSIBILITY_LAUNCHER_PID"),
                    QStringLiteral("ACCESSIBILITY_BUS_PID")}}));

TEST(ServiceScript, ValuesReachTheEnvironmentAndTheProgramsStartedFromIt)
{
    ServiceScript xvfb(QStringLiteral("xvfb.sh"));
    QString error;
    ASSERT_TRUE(xvfb.start({QStringLiteral("--size"), QStringLiteral("640x480")}, &error)) << qPrintable(error);
    EXPECT_TRUE(xvfb.value(QStringLiteral("DISPLAY")).startsWith(QLatin1Char(':')));
    EXPECT_EQ(xvfb.value(QStringLiteral("XAUTHORITY")), xvfb.directory() + QStringLiteral("/Xauthority"));

    const auto restore = [](const char *name, std::optional<QByteArray> value) {
        value ? qputenv(name, *value) : qunsetenv(name);
    };
    const auto saved = [](const char *name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto display = saved("DISPLAY");
    const auto authority = saved("XAUTHORITY");
    xvfb.exportValues({QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY"), QStringLiteral("NOT_PRINTED")});
    QProcess xdpyinfo;
    xdpyinfo.start(QStringLiteral("xdpyinfo"), {});
    ASSERT_TRUE(xdpyinfo.waitForFinished(10000));
    EXPECT_TRUE(xdpyinfo.readAllStandardOutput().contains("dimensions:    640x480 pixels"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("NOT_PRINTED"));
    restore("DISPLAY", display);
    restore("XAUTHORITY", authority);
}

TEST(ServiceScript, TheDisplayRefusesClientsWithoutItsCookie)
{
    ServiceScript xvfb(QStringLiteral("xvfb.sh"));
    QString error;
    ASSERT_TRUE(xvfb.start({}, &error)) << qPrintable(error);
    QProcess xdpyinfo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.value(QStringLiteral("DISPLAY")));
    environment.insert(QStringLiteral("XAUTHORITY"), xvfb.directory() + QStringLiteral("/none"));
    xdpyinfo.setProcessEnvironment(environment);
    xdpyinfo.start(QStringLiteral("xdpyinfo"), {});
    ASSERT_TRUE(xdpyinfo.waitForFinished(10000));
    EXPECT_NE(xdpyinfo.exitCode(), 0);
}

TEST(ServiceScript, AFailedStartSaysWhyAndLeavesNothingRunning)
{
    struct Case
    {
        const char *script;
        QStringList options;
        qint64 owner;
        const char *reason;
    };
    const Case cases[] = {
        {"xvfb.sh", {QStringLiteral("--size"), QStringLiteral("big")}, QCoreApplication::applicationPid(), "usage:"},
        {"xvfb.sh", {QStringLiteral("--tray"), QStringLiteral("--unknown")}, QCoreApplication::applicationPid(), "usage:"},
        {"pulse-daemon.sh", {}, 999999999, "is not running"},
    };
    for (const Case &failing : cases) {
        ServiceScript service(QString::fromLatin1(failing.script));
        service.setOwnerPid(failing.owner);
        QString error;
        EXPECT_FALSE(service.start(failing.options, &error)) << failing.script;
        EXPECT_FALSE(service.isRunning());
        EXPECT_FALSE(service.isUnavailable());
        EXPECT_TRUE(error.contains(QLatin1String(failing.reason))) << qPrintable(error);
        EXPECT_TRUE(QDir(service.directory()).entryList({QStringLiteral("*.pid")}, QDir::Files).isEmpty());
    }
}
} // namespace
