#include "Platform/Linux/LinuxProcessRunner.h"

#include <QProcess>

namespace {

void prepare(QProcess &process, const ProcessRunner::Invocation &invocation)
{
    process.setProgram(invocation.program);
    process.setArguments(invocation.arguments);
    if (!invocation.workingDirectory.isEmpty())
        process.setWorkingDirectory(invocation.workingDirectory);
}

QString startErrorOf(const QProcess &process)
{
    const QString reason = process.errorString();
    return reason.isEmpty() ? QStringLiteral("%1 could not be started").arg(process.program()) : reason;
}

} // namespace

ProcessRunner::Outcome LinuxProcessRunner::run(const Invocation &invocation)
{
    QProcess process;
    prepare(process, invocation);
    if (!invocation.standardInput)
        process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    Outcome outcome;
    if (!process.waitForStarted(-1)) {
        outcome.startError = startErrorOf(process);
        return outcome;
    }
    if (invocation.standardInput) {
        process.write(*invocation.standardInput);
        process.closeWriteChannel();
    }
    process.waitForFinished(-1);
    // Qt gives the signal as the exit code of a program that a signal ended.
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitStatus = process.exitCode();
    outcome.standardOutput = process.readAllStandardOutput();
    outcome.standardError = process.readAllStandardError();
    return outcome;
}

std::optional<QString> LinuxProcessRunner::startDetached(const Invocation &invocation)
{
    QProcess process;
    prepare(process, invocation);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return startErrorOf(process);
    return std::nullopt;
}
