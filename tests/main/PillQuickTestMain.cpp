#include "App/PanelGeometry.h"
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
// The panel's side of the root view's size reports, as TestPanel in QML: the size the panel
// controller gives the panel for a size class (a PillContentView::PillSize) in a layout.
class TestPanel : public QObject
{
    Q_OBJECT

public:
    // Nothing (an empty size) for a size class or layout that does not exist.
    Q_INVOKABLE QSizeF sizeFor(int sizeClass, const QString &layoutMode) const
    {
        const std::optional<LayoutMode> layout = layoutModeFromRaw(layoutMode);
        if (!layout || sizeClass < 0 || sizeClass > int(PanelGeometry::PillSize::onboarding))
            return {};
        const auto size = PanelGeometry::PillSize(sizeClass);
        return PillContentView::isPillSize(size) ? PanelGeometry::pillSize(size, *layout).value_or(QSizeF())
                                                 : PanelGeometry::fixedSize(size, *layout).value_or(QSizeF());
    }
};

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
        engine->rootContext()->setContextProperty(QStringLiteral("TestPanel"), &m_panel);
    }

    void cleanupTestCase() { Workspace::setOpener({}); }

private:
    std::unique_ptr<TestDesktop> m_desktop;
    std::unique_ptr<PillTestApp> m_app;
    TestPanel m_panel;
};
}

// The Qt Quick tests of the pill's pages (PALLWYN_QUICK_TEST_DIR), offscreen, over an application
// state on fakes (TestApp) and the panel's sizes (TestPanel), with a settings folder of their own
// and a scripted desktop appearance.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Setup setup;
    return runQuickTests(argc, argv, PALLWYN_QUICK_TEST_NAME, PALLWYN_QUICK_TEST_DIR, &setup);
}

#include "PillQuickTestMain.moc"
