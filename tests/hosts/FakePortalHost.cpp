// pallwyn-fake-portal: the desktop portal's Screenshot on the session bus of the environment
// (DBUS_SESSION_BUS_ADDRESS), for the end-to-end tests on a Wayland desktop:
//   pallwyn-fake-portal --picture PNG --folder FOLDER
// Each Screenshot call copies PNG into FOLDER under a new name, as a desktop saves its picture, and
// answers with that file's URI. Prints "READY" once it serves the portal's name, then
// "SCREENSHOT <path>" for each picture it hands out. Runs until it is ended (SIGTERM).
#include "support/FakeDesktopPortal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addOption(
        {QStringLiteral("picture"), QStringLiteral("The picture to answer with."), QStringLiteral("png")});
    options.addOption(
        {QStringLiteral("folder"), QStringLiteral("Where its copies go."), QStringLiteral("folder")});
    options.process(app);
    const QString picture = options.value(QStringLiteral("picture"));
    const QDir folder(options.value(QStringLiteral("folder")));
    if (picture.isEmpty() || !folder.exists()) {
        std::fprintf(stderr, "usage: pallwyn-fake-portal --picture PNG --folder FOLDER\n");
        return 2;
    }
    FakeDesktopPortal portal(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                             {FakeDesktopPortal::screenshotInterface});
    if (!portal.isServing()) {
        std::fprintf(stderr, "pallwyn-fake-portal: cannot serve the portal on the session bus\n");
        return 1;
    }
    int count = 0;
    portal.answerWith(QStringLiteral("Screenshot"), [&](const FakeDesktopPortal::Call &) {
        const QString copy = folder.filePath(QStringLiteral("Screenshot-%1.png").arg(++count));
        QFile::copy(picture, copy);
        std::printf("SCREENSHOT %s\n", qPrintable(copy));
        std::fflush(stdout);
        return std::pair<uint, QVariantMap>(0,
                                            {{QStringLiteral("uri"), QUrl::fromLocalFile(copy).toString()}});
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
