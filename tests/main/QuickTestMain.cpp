/*
 * Runs the Qt Quick tests of one folder through a Setup object whose slots Qt Quick Test calls
 * back. When the application exists, it makes a fake appearance and a fake compositing monitor,
 * hands raw pointers to both to TestDesktop, then moves them into the shared theme and compositing
 * singletons. When the QML engine exists, it adds the Pallwyn import path and exposes TestDesktop
 * and TestClipboard as context properties.
 */
#include "Theme/DesktopCompositing.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/ClipboardFixtures.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestDesktop.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include "main/QuickTestRun.h"

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {
// The clipboard for the QML tests: TestClipboard.putImage(false), putText("words"),
// putImageFile(), putTextFile().
class TestClipboard : public QObject
{
    Q_OBJECT

public:
    // withText is passed through to ClipboardFixtures, so one test can offer an image alone or an
    // image together with text.
    Q_INVOKABLE void putImage(bool withText) { ClipboardFixtures::putImage(withText); }
    Q_INVOKABLE void putText(const QString &text) { ClipboardFixtures::putText(text); }
    // The file is written into m_folder, and the clipboard then holds that file's path.
    Q_INVOKABLE void putImageFile() { ClipboardFixtures::putFiles({ClipboardFixtures::writeImageFile(m_folder.path())}); }
    Q_INVOKABLE void putTextFile() { ClipboardFixtures::putFiles({ClipboardFixtures::writeTextFile(m_folder.path())}); }

private:
    // Lives as long as the TestClipboard, so files put on the clipboard stay on disk for the whole
    // run.
    QTemporaryDir m_folder;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        auto compositing = std::make_unique<FakeCompositingMonitor>(true);
        // The raw pointers are taken before the moves below, so TestDesktop keeps reaching the
        // same fakes after the singletons own them.
        m_desktop = std::make_unique<TestDesktop>(appearance.get(), compositing.get());
        ThemeManager::makeShared(std::move(appearance));
        DesktopCompositing::makeShared(std::move(compositing));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The import path comes first, because QML tests that import the Pallwyn module resolve it
        // through this engine.
        addPallwynImportPath(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("TestDesktop"), m_desktop.get());
        engine->rootContext()->setContextProperty(QStringLiteral("TestClipboard"), &m_clipboard);
    }

private:
    std::unique_ptr<TestDesktop> m_desktop;
    TestClipboard m_clipboard;
};
}

// The Qt Quick tests of one folder (PALLWYN_QUICK_TEST_DIR), offscreen, with a settings folder of
// their own, a scripted desktop appearance and compositing manager, and a clipboard the tests fill.
int main(int argc, char **argv)
{
    // Set before Setup and the tests run, so nothing reads or writes the user's real settings.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Setup setup;
    return runQuickTests(argc, argv, PALLWYN_QUICK_TEST_NAME, PALLWYN_QUICK_TEST_DIR, &setup);
}

#include "QuickTestMain.moc"
