#include "App/QuitSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcQuit, "com.pallwyn.app.QuitSignals")

// The socket pair of the one instance: the handler writes to [0], the main thread reads [1].
int signalSockets[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full socket drops the signal, a quit is on its way then.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &number, 1);
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qCWarning(lcQuit) << "No socket pair for signals; SIGTERM and SIGHUP end the application without finalizing";
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    connect(this, &QuitSignals::received, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handledSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (int signal : handledSignals)
        std::signal(signal, SIG_IGN);
    m_notifier.reset();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void QuitSignals::readSignal()
{
    unsigned char number = 0;
    while (::read(signalSockets[1], &number, 1) == 1) {
        qCInfo(lcQuit) << "Quitting on signal" << int(number);
        emit received(number);
    }
}
