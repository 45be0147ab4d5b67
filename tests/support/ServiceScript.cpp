#include "support/ServiceScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {
constexpr int StartTimeoutMs = 60000;
constexpr int StopTimeoutMs = 30000;

struct ScriptRun
{
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs the script to its end. The services it leaves running hold none of its output open, so
// the output ends when the script does.
ScriptRun runScript(const QString &script, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("bash"), QStringList{script} + arguments);
    ScriptRun run;
    if (!process.waitForStarted(timeoutMs)) {
        run.errors = process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.errors = QStringLiteral("no answer within %1 s").arg(timeoutMs / 1000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

QMap<QString, QString> environmentLines(const QString &output)
{
    static const QRegularExpression line(QStringLiteral("^([A-Z_][A-Z0-9_]*)=(.*)$"),
                                         QRegularExpression::MultilineOption);
    QMap<QString, QString> values;
    for (auto match = line.globalMatch(output); match.hasNext();) {
        const auto found = match.next();
        values.insert(found.captured(1), found.captured(2));
    }
    return values;
}

// A unix socket path has room for 107 bytes: keep the service's folder short even when TMPDIR is
// long.
QString shortTemporaryTemplate(const QString &scriptName)
{
    const QString base = QDir::tempPath().size() <= 40 ? QDir::tempPath() : QStringLiteral("/tmp");
    return base + QStringLiteral("/pallwyn-") + QFileInfo(scriptName).baseName() + QStringLiteral("-XXXXXX");
}
} // namespace

ServiceScript::ServiceScript(const QString &scriptName)
    : m_scriptName(scriptName)
    , m_dir(shortTemporaryTemplate(scriptName))
    , m_ownerPid(QCoreApplication::applicationPid())
{
}

ServiceScript::~ServiceScript()
{
    stop();
}

QString ServiceScript::scriptPath(const QString &scriptName)
{
    return QStringLiteral(PALLWYN_SERVICE_SCRIPTS_DIR "/") + scriptName;
}

bool ServiceScript::start(const QStringList &options, QString *error)
{
    stop();
    m_values.clear();
    m_unavailable = false;
    const QStringList arguments = QStringList{QStringLiteral("start"), m_dir.path(), QString::number(m_ownerPid)}
                                  + options;
    const ScriptRun run = runScript(scriptPath(m_scriptName), arguments, StartTimeoutMs);
    // Whatever the script got to start before it failed or hung is stopped by its pid files.
    m_running = true;
    if (!run.finished || run.exitCode != 0) {
        stop();
        m_unavailable = run.finished && run.exitCode == UnavailableExitCode;
        if (error)
            *error = QStringLiteral("%1 start failed: %2").arg(m_scriptName, run.errors);
        return false;
    }
    m_values = environmentLines(run.output);
    return true;
}

void ServiceScript::stop()
{
    if (!m_running)
        return;
    m_running = false;
    const ScriptRun run = runScript(scriptPath(m_scriptName), {QStringLiteral("stop"), m_dir.path()}, StopTimeoutMs);
    if (!run.finished || run.exitCode != 0)
        fprintf(stderr, "%s stop failed: %s\n", qPrintable(m_scriptName), qPrintable(run.errors));
}

void ServiceScript::exportValues(const QStringList &names) const
{
    for (const QString &name : names) {
        if (m_values.contains(name))
            qputenv(name.toLatin1().constData(), m_values.value(name).toLocal8Bit());
    }
}
