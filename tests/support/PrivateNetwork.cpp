#include "support/PrivateNetwork.h"
#include "support/PrivateNamespaces.h"

#include <QProcess>
#include <sched.h>

namespace {

// Runs `ip -batch -` in this process's namespace with the commands given; empty on success.
QString runIp(const QStringList &commands)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")});
    if (!ip.waitForStarted())
        return QStringLiteral("ip did not start: %1").arg(ip.errorString());
    ip.write(commands.join(QLatin1Char('\n')).toUtf8() + '\n');
    ip.closeWriteChannel();
    if (!ip.waitForFinished(30000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
        return QStringLiteral("ip failed: %1").arg(QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
    return {};
}

QString enterOnce()
{
    const QString error = enterPrivateNamespaces(CLONE_NEWNET, "CLONE_NEWNET");
    return error.isEmpty() ? runIp({QStringLiteral("link set lo up")}) : error;
}

} // namespace

QString PrivateNetwork::enter()
{
    static const QString result = [] {
        const QString error = enterOnce();
        return error.isEmpty() ? error : QStringLiteral("no private network namespace for the test (%1)").arg(error);
    }();
    return result;
}

QString PrivateNetwork::addAddresses(const QStringList &addresses)
{
    QStringList commands;
    // An IPv6 address is usable at once only without duplicate address detection.
    for (const QString &address : addresses)
        commands << QStringLiteral("address add %1 dev lo%2")
                        .arg(address, address.contains(QLatin1Char(':')) ? QStringLiteral(" nodad") : QString());
    const QString error = runIp(commands);
    return error.isEmpty() ? error : QStringLiteral("the test's addresses could not be added (%1)").arg(error);
}
