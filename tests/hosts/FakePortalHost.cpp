// pallwyn-fake-portal: the desktop portal on the session bus of the environment
// (DBUS_SESSION_BUS_ADDRESS), for the end-to-end tests on a Wayland desktop:
//   pallwyn-fake-portal [--picture PNG --folder FOLDER] [--shortcuts]
// With a picture, it serves Screenshot: each call copies PNG into FOLDER under a new name, as a
// desktop saves its picture, and answers with that file's URI. With --shortcuts, it serves
// GlobalShortcuts: it makes the session and binds whatever is asked, and sends the signals that
// lines on its standard input ask for, in the session it made last:
//   activate ID TIMESTAMP      deactivate ID TIMESTAMP
// Prints "READY" once it serves the portal's name, "SCREENSHOT <path>" for each picture it hands
// out and "BOUND" once shortcuts are bound. Runs until it is ended (SIGTERM).
#include "support/FakeDesktopPortal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void serveScreenshots(FakeDesktopPortal &portal, const QString &picture, const QDir &folder)
{
    auto count = std::make_shared<int>(0);
    portal.answerWith(QStringLiteral("Screenshot"), [picture, folder, count](const FakeDesktopPortal::Call &) {
        const QString copy = folder.filePath(QStringLiteral("Screenshot-%1.png").arg(++*count));
        QFile::copy(picture, copy);
        say(QStringLiteral("SCREENSHOT %1").arg(copy));
        return std::pair<uint, QVariantMap>(0,
                                            {{QStringLiteral("uri"), QUrl::fromLocalFile(copy).toString()}});
    });
}

// Binds every shortcut asked for, and sends the signals its standard input asks for.
void serveShortcuts(FakeDesktopPortal &portal, QString &session, QSocketNotifier &input)
{
    portal.answerWith(QStringLiteral("CreateSession"), [&session](const FakeDesktopPortal::Call &call) {
        session = FakeDesktopPortal::sessionPathFor(call);
        return std::pair<uint, QVariantMap>(0, {{QStringLiteral("session_handle"), session}});
    });
    portal.answerWith(QStringLiteral("BindShortcuts"), [](const FakeDesktopPortal::Call &) {
        say(QStringLiteral("BOUND"));
        return std::pair<uint, QVariantMap>(0, {});
    });
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(&input, &QSocketNotifier::activated, &portal, [&portal, &session, &input, pending] {
        char buffer[256];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0) {
            input.setEnabled(false);
            return;
        }
        pending->append(buffer, length);
        const qsizetype lineEnd = pending->lastIndexOf('\n');
        if (lineEnd < 0)
            return;
        const QByteArray lines = pending->left(lineEnd);
        pending->remove(0, lineEnd + 1);
        for (const QByteArray &line : lines.split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() != 3)
                continue;
            const QString id = QString::fromUtf8(words[1]);
            const quint64 timestamp = words[2].toULongLong();
            if (words[0] == "activate")
                portal.activate(session, id, timestamp);
            else if (words[0] == "deactivate")
                portal.deactivate(session, id, timestamp);
        }
    });
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption(
        {QStringLiteral("picture"), QStringLiteral("The picture to answer with."), QStringLiteral("png")});
    options.addOption(
        {QStringLiteral("folder"), QStringLiteral("Where its copies go."), QStringLiteral("folder")});
    options.addOption({QStringLiteral("shortcuts"), QStringLiteral("Serve the global shortcuts too.")});
    options.process(app);
    const QString picture = options.value(QStringLiteral("picture"));
    const QDir folder(options.value(QStringLiteral("folder")));
    const bool screenshots = !picture.isEmpty();
    const bool shortcuts = options.isSet(QStringLiteral("shortcuts"));
    if ((screenshots && !folder.exists()) || (!screenshots && !shortcuts)) {
        std::fprintf(stderr, "usage: pallwyn-fake-portal [--picture PNG --folder FOLDER] [--shortcuts]\n");
        return 2;
    }
    QSet<QString> interfaces;
    if (screenshots)
        interfaces.insert(FakeDesktopPortal::screenshotInterface);
    if (shortcuts)
        interfaces.insert(FakeDesktopPortal::shortcutsInterface);
    FakeDesktopPortal portal(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), interfaces);
    if (!portal.isServing()) {
        std::fprintf(stderr, "pallwyn-fake-portal: cannot serve the portal on the session bus\n");
        return 1;
    }
    if (screenshots)
        serveScreenshots(portal, picture, folder);
    QString session;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(shortcuts);
    if (shortcuts)
        serveShortcuts(portal, session, input);
    say(QStringLiteral("READY"));
    return app.exec();
}
