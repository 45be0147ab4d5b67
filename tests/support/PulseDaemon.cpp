#include "support/PulseDaemon.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <csignal>
#include <cstring>

namespace {
// Whether the process has ended; one that no parent reaped yet (a zombie) has.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(") ");
    return afterName < 0 || line.mid(afterName + 2, 1) == "Z";
}

bool runProgram(const QString &program, const QStringList &arguments, QString *output, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (!errors.isEmpty())
            fprintf(stderr, "%s %s: %s\n", qPrintable(program), qPrintable(arguments.join(' ')), errors.constData());
        return false;
    }
    return true;
}
} // namespace

PulseDaemon::PulseDaemon() = default;

PulseDaemon::~PulseDaemon()
{
    stop();
}

bool PulseDaemon::start(QString *error)
{
    if (isRunning())
        return true;
    if (!m_service.start({}, error))
        return false;
    m_server = m_service.value(QStringLiteral("PULSE_SERVER"));
    if (m_server.isEmpty()) {
        if (error)
            *error = QStringLiteral("pulse-daemon.sh printed no server");
        m_service.stop();
        return false;
    }
    m_service.exportValues({QStringLiteral("PULSE_SERVER"), QStringLiteral("XDG_RUNTIME_DIR")});
    return true;
}

void PulseDaemon::stop()
{
    m_service.stop();
}

bool PulseDaemon::crash()
{
    bool ok = false;
    const qint64 pid = m_service.value(QStringLiteral("PULSE_DAEMON_PID")).toLongLong(&ok);
    if (!isRunning() || !ok || pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
        return false;
    QDeadlineTimer deadline(10000);
    while (!processEnded(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    // The script forgets the ended server and its watcher, so that start() runs it again.
    m_service.stop();
    return processEnded(pid);
}

bool PulseDaemon::freeze()
{
    return signalServer(SIGSTOP);
}

bool PulseDaemon::thaw()
{
    return signalServer(SIGCONT);
}

bool PulseDaemon::signalServer(int signalNumber) const
{
    bool ok = false;
    const qint64 pid = m_service.value(QStringLiteral("PULSE_DAEMON_PID")).toLongLong(&ok);
    return isRunning() && ok && pid > 0 && ::kill(pid_t(pid), signalNumber) == 0;
}

int PulseDaemon::waitingClients() const
{
    // The queue of a listening socket is its Recv-Q: "u_str LISTEN <queued> <backlog> <path> ...".
    const QString socketPath = m_server.section(QLatin1Char(':'), 1);
    QString listing;
    if (socketPath.isEmpty() || !runProgram(QStringLiteral("ss"), {"-xlH", "src", socketPath}, &listing))
        return -1;
    bool ok = false;
    const int queued = listing.simplified().section(QLatin1Char(' '), 2, 2).toInt(&ok);
    return ok ? queued : -1;
}

QString PulseDaemon::pactl(const QStringList &arguments, bool *ok) const
{
    QString output;
    const bool succeeded = runProgram(QStringLiteral("pactl"), arguments, &output);
    if (ok)
        *ok = succeeded;
    return output;
}

int PulseDaemon::loadModule(const QString &name, const QStringList &arguments)
{
    bool ok = false;
    const QString index = pactl(QStringList{QStringLiteral("load-module"), name} + arguments, &ok);
    return ok ? index.toInt() : -1;
}

bool PulseDaemon::unloadModule(int index)
{
    bool ok = false;
    pactl({QStringLiteral("unload-module"), QString::number(index)}, &ok);
    return ok;
}

int PulseDaemon::addSpeaker(const QString &sinkName, int rate, int channels)
{
    return loadModule(QStringLiteral("module-null-sink"),
                      {QStringLiteral("sink_name=") + sinkName, QStringLiteral("rate=%1").arg(rate),
                       QStringLiteral("channels=%1").arg(channels),
                       QStringLiteral("sink_properties=device.description=") + sinkName});
}

std::vector<int> PulseDaemon::addMicrophone(const QString &sourceName, const QString &description)
{
    const QString feed = sourceName + QStringLiteral("_feed");
    const int feedModule = loadModule(QStringLiteral("module-null-sink"),
                                      {QStringLiteral("sink_name=") + feed, QStringLiteral("channels=1")});
    if (feedModule < 0)
        return {};
    const int remapModule = loadModule(QStringLiteral("module-remap-source"),
                                       {QStringLiteral("source_name=") + sourceName,
                                        QStringLiteral("master=") + feed + QStringLiteral(".monitor"),
                                        QStringLiteral("source_properties=device.description=") + description});
    if (remapModule < 0) {
        unloadModule(feedModule);
        return {};
    }
    return {remapModule, feedModule};
}

bool PulseDaemon::setDefaultSink(const QString &sinkName)
{
    bool ok = false;
    pactl({QStringLiteral("set-default-sink"), sinkName}, &ok);
    return ok;
}

bool PulseDaemon::setDefaultSource(const QString &sourceName)
{
    bool ok = false;
    pactl({QStringLiteral("set-default-source"), sourceName}, &ok);
    return ok;
}

bool PulseDaemon::play(const QString &file, const QString &sinkName) const
{
    return runProgram(QStringLiteral("paplay"), {QStringLiteral("--device=") + sinkName, file}, nullptr, 120000);
}

// ---- WAV files ----

bool writeFloatWav(const QString &path, const std::vector<float> &interleaved, int rate, int channels)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataBytes = quint32(interleaved.size() * sizeof(float));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(3) << quint16(channels) << quint32(rate)
        << quint32(rate * channels * 4) << quint16(channels * 4) << quint16(32);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (float sample : interleaved) {
        quint32 bits;
        std::memcpy(&bits, &sample, 4);
        out << bits;
    }
    return out.status() == QDataStream::Ok;
}

std::vector<float> readMonoWav(const QString &path, int *rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF"))
        return {};
    int format = 0;
    int bits = 0;
    int position = 12;
    while (position + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(position, 4);
        const auto size = qFromLittleEndian<quint32>(bytes.constData() + position + 4);
        const char *body = bytes.constData() + position + 8;
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(body);
            if (rate)
                *rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            const quint32 available = std::min<quint32>(size, quint32(bytes.size() - position - 8));
            std::vector<float> samples;
            if (format == 3 && bits == 32) {
                samples.resize(available / 4);
                std::memcpy(samples.data(), body, samples.size() * 4);
            } else if (format == 1 && bits == 16) {
                samples.resize(available / 2);
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = float(qFromLittleEndian<qint16>(body + 2 * i)) / 32768.0f;
            }
            return samples;
        }
        position += 8 + int(size) + int(size & 1);
    }
    return {};
}

// ---- gtest environment ----

std::unique_ptr<PulseDaemon> PulseDaemonEnvironment::s_daemon;

void PulseDaemonEnvironment::SetUp()
{
    s_daemon = std::make_unique<PulseDaemon>();
    QString error;
    ASSERT_TRUE(s_daemon->start(&error)) << qPrintable(error);
}

void PulseDaemonEnvironment::TearDown()
{
    s_daemon.reset();
}

PulseDaemon &PulseDaemonEnvironment::daemon()
{
    return *s_daemon;
}
