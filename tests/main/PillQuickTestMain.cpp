#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "App/Workspace.h"
#include "support/FakeSystemAppearance.h"
#include "support/PillTestApp.h"
#include "support/TestDesktop.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include "main/QuickTestRun.h"

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(true);
        m_desktop = std::make_unique<TestDesktop>(appearance.get());
        ThemeManager::makeShared(std::move(appearance));
        m_app = std::make_unique<PillTestApp>();
        Workspace::setOpener([app = m_app.get()](const QUrl &url) {
            app->urlOpened(url);
            return true;
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        addPallwynImportPath(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("TestDesktop"), m_desktop.get());
        engine->rootContext()->setContextProperty(QStringLiteral("TestApp"), m_app.get());
    }

    void cleanupTestCase() { Workspace::setOpener({}); }

private:
    std::unique_ptr<TestDesktop> m_desktop;
    std::unique_ptr<PillTestApp> m_app;
};
}

// The Qt Quick tests of the pill's pages (PALLWYN_QUICK_TEST_DIR), offscreen, over an application
// state on fakes (TestApp) with a settings folder of their own and a scripted desktop appearance.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Setup setup;
    return runQuickTests(argc, argv, PALLWYN_QUICK_TEST_NAME, PALLWYN_QUICK_TEST_DIR, &setup);
}

#include "PillQuickTestMain.moc"
