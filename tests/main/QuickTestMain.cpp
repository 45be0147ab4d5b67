#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/FakeSystemAppearance.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {
// The desktop's appearance for the QML tests: TestDesktop.setDark(true) switches it, as the
// desktop portal would.
class TestDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TestDesktop(FakeSystemAppearance *appearance) : m_appearance(appearance) {}
    Q_INVOKABLE void setDark(bool dark) { m_appearance->setDark(dark); }

private:
    FakeSystemAppearance *m_appearance;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        m_desktop = std::make_unique<TestDesktop>(appearance.get());
        ThemeManager::makeShared(std::move(appearance));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        addPallwynImportPath(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("TestDesktop"), m_desktop.get());
    }

private:
    std::unique_ptr<TestDesktop> m_desktop;
};
}

// The Qt Quick tests of one folder (PALLWYN_QUICK_TEST_DIR), offscreen, with a settings folder of
// their own and a scripted desktop appearance.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Setup setup;
    return quick_test_main_with_setup(argc, argv, PALLWYN_QUICK_TEST_NAME, PALLWYN_QUICK_TEST_DIR, &setup);
}

#include "QuickTestMain.moc"
