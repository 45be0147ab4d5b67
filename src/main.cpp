#include "App/AppDelegate.h"
#include "App/Composition/AppComposition.h"
#include "App/DesktopBackends.h"
#include "App/PlatformChoice.h"
#include "App/QuitSignals.h"
#include "App/SingleInstance.h"
#include "App/SystemClipboard.h"
#include "Platform/Linux/DesktopSession.h"
#include "Platform/Qt/QtPasteboard.h"
#include "Platform/X11/XcbCompositingMonitor.h"
#include "Theme/DesktopCompositing.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSessionManager>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

// Pallwyn: the tray icon, the floating panel and the global shortcuts over the application state
// built on the Linux backends. There is no window but the panel, and hiding it does not end the
// program; the tray menu's Quit, SIGTERM, SIGHUP, SIGINT and the end of the desktop session do,
// each after the open session is stopped and finalized.
int main(int argc, char **argv)
{
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    // The panel is small and plain: Qt Quick's software renderer draws it without an OpenGL
    // driver in the process (on a machine without a GPU, Mesa's software OpenGL alone holds some
    // 85 MB). QT_QUICK_BACKEND still chooses another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const PlatformChoice platform;
    platform.applyBeforeStart();
    QApplication app(argc, argv);
    // One Pallwyn for each user: a second start shows the running one's panel and ends, saying
    // only that.
    SingleInstance instance;
    if (!instance.claim())
        return instance.exitCode();
    platform.finishStart();
    QApplication::setQuitOnLastWindowClosed(false);
    // Made before the delegate and gone after it: the winding down is never cut short by a signal.
    QuitSignals quitSignals;

    QQmlEngine engine;
    addPallwynImportPath(engine);

    auto pasteboard = std::make_shared<QtPasteboard>();
    SystemClipboard::setPasteboard(pasteboard);
    const DesktopBackends desktop(DesktopSession::isWayland());
    desktop.setUpOutsidePresses();
    // Cards leave room for their shadow only where a compositing manager draws it.
    DesktopCompositing::makeShared(std::make_unique<XcbCompositingMonitor>());
    AppStateSetup setup;
    setup.screenCapturer = desktop.makeScreenCapturer();
    setup.pasteboard = pasteboard;

    AppDelegate::Shell shell;
    shell.engine = &engine;
    shell.isDark = [] { return ThemeManager::shared()->isDark(); };
    shell.makeGlobalKeyMonitor = [&desktop] { return desktop.makeGlobalKeyMonitor(); };
    AppDelegate delegate([&setup] { return makeAppState(std::move(setup)); }, std::move(shell));

    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, [&delegate] {
        if (PanelController *panels = delegate.panelController())
            panels->orderFront();
    });
    // Quitting: a start from now on waits for this run to end instead of asking it to show a panel
    // that goes away.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::stopAnswering);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Logging out: the session is finalized before the desktop ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager &) { delegate.applicationWillTerminate(); }, Qt::DirectConnection);

    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
