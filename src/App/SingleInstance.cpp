#include "App/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSingleInstance, "com.pallwyn.app.SingleInstance")

namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShown = "shown\n";
// The running one may be between taking the lock and listening, or busy for a moment: a later start
// tries to reach it for this long, and waits this long for each answer.
constexpr int kConnectAttempts = 50;
constexpr unsigned long kConnectPause = 100; // milliseconds
constexpr int kAnswerWait = 5000;           // milliseconds

void printLine(std::FILE *stream, const char *line)
{
    std::fputs(line, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the folder when it is missing, with mode 0700, and checks that it is a folder of this user
// (not a link to one) that no one else can enter; a mode of this user's that lets others in is
// narrowed. Empty when the folder is fit for the lock and the socket, else what is wrong with it.
QString makePrivate(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1 cannot be made (%2)").arg(folder, errnoText(errno));
    struct stat status{};
    if (::lstat(path.constData(), &status) != 0)
        return QStringLiteral("%1 cannot be looked at (%2)").arg(folder, errnoText(errno));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (status.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(folder).arg(status.st_uid);
    if ((status.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QStringLiteral("%1 is open to other users and cannot be closed (%2)").arg(folder, errnoText(errno));
    return {};
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // which removes the socket's file
    if (m_lockFd >= 0)
        ::close(m_lockFd); // lets go of the lock
}

QString SingleInstance::defaultFolder()
{
    // Empty when the desktop gives no runtime folder that Qt finds fit: unset, and the fallback
    // that Qt would take made first by another user, say.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    return QDir::tempPath() + QStringLiteral("/pallwyn-") + QString::number(::geteuid());
}

bool SingleInstance::claim()
{
    if (const QString problem = makePrivate(m_folder); !problem.isEmpty()) {
        const QString line = QStringLiteral("Pallwyn did not start: %1, so it cannot tell whether Pallwyn already "
                                            "runs. Set XDG_RUNTIME_DIR to a folder of your own with mode 0700 "
                                            "and start again.")
                                 .arg(problem);
        printLine(stderr, line.toLocal8Bit().constData());
        m_exitCode = 1;
        return false;
    }
    const QDir folder(m_folder);
    const QByteArray lockPath = QFile::encodeName(folder.filePath(QStringLiteral("pallwyn.lock")));
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        qCWarning(lcSingleInstance, "%s cannot be opened (%s): a second start will not find this one",
                  lockPath.constData(), std::strerror(errno));
        return true;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(m_lockFd);
            m_lockFd = -1;
            qCWarning(lcSingleInstance, "%s cannot be locked (%s): a second start will not find this one",
                      lockPath.constData(), std::strerror(error));
            return true;
        }
        const Asked asked = askRunningToShow();
        if (asked != Asked::ended) {
            ::close(m_lockFd);
            m_lockFd = -1;
            if (asked == Asked::shown) {
                printLine(stdout, "Pallwyn is already running; its panel is shown.");
                m_exitCode = 0;
            } else {
                printLine(stderr, "Pallwyn is already running, but it did not answer; this start ends.");
                m_exitCode = 1;
            }
            return false;
        }
        // The running one has ended meanwhile: this start takes its place.
    }

    // The lock is ours: a socket left by a run that ended without removing it goes.
    const QString socketPath = folder.filePath(QStringLiteral("pallwyn.socket"));
    QLocalServer::removeServer(socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            answer(socket);
    });
    if (!m_server->listen(socketPath))
        qCWarning(lcSingleInstance, "%s: %s; a second start cannot show this one", qPrintable(socketPath),
                  qPrintable(m_server->errorString()));
    return true;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto readRequest = [this, socket] {
        if (!socket->canReadLine())
            return;
        if (socket->readLine() == kShowRequest) {
            emit showRequested();
            socket->write(kShown);
        }
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, this, readRequest);
    readRequest(); // the request may be here already
}

void SingleInstance::stopAnswering()
{
    if (!m_server)
        return;
    m_server->close(); // which removes the socket's file
    m_server.reset(); // and with it the connections it took: their starts look again
}

// Blocks for at most a few seconds: nothing else of this process has started yet.
SingleInstance::Asked SingleInstance::askRunningToShow()
{
    const QString socketPath = QDir(m_folder).filePath(QStringLiteral("pallwyn.socket"));
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(kAnswerWait) && socket.write(kShowRequest) == kShowRequest.size() &&
            socket.waitForBytesWritten(kAnswerWait)) {
            while (!socket.canReadLine()) {
                if (!socket.waitForReadyRead(kAnswerWait))
                    break;
            }
            if (socket.canReadLine())
                return socket.readLine() == kShown ? Asked::shown : Asked::noAnswer;
            // Connected, and silent for the whole wait: it hangs.
            if (socket.state() == QLocalSocket::ConnectedState)
                return Asked::noAnswer;
        }
        // No one listens, or the connection was dropped unanswered: the running one is starting,
        // or quitting. Once it has ended its lock is free.
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
            return Asked::ended;
        QThread::msleep(kConnectPause);
    }
    return Asked::noAnswer;
}
