#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/FakeSystemAppearance.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

// A window that shows every shared component, for looking at them (a test program, not part of
// the product). Usage: pallwyn-component-gallery [dark|light]
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    // The note fields' right-click menu is a widget menu.
    QApplication app(argc, argv);
    const bool light = app.arguments().value(1) == QLatin1String("light");
    ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(false));
    ThemeManager::shared()->setAppTheme(light ? AppTheme::Light : AppTheme::Dark);

    QQmlApplicationEngine engine;
    addPallwynImportPath(engine);
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
