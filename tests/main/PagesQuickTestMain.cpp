#include "App/InterfaceLanguage.h"
#include "Extensions/UserDefaults.h"
#include "Models/CodingAgentLauncher.h"
#include "Models/Pages/PageEnvironment.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/AppStateHarness.h"
#include "support/ExportFixture.h"
#include "support/FakeFolderPicker.h"
#include "support/FakeSystemAppearance.h"
#include "support/FakeTextClipboard.h"
#include "support/FakeUrlOpener.h"
#include "support/FileTree.h"
#include "support/ManualScheduler.h"
#include "support/TestDesktop.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include "main/QuickTestRun.h"
#include <memory>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {

// What the page tests set up and look at, as TestPages in QML: an application state on fakes with
// a storage root of its own (newState), in a home folder of its own, the sessions under that root,
// the folder dialog's answer, the clipboard, the pages' manual scheduler, the model load and the
// interface language.
class TestPages : public QObject
{
    Q_OBJECT

public:
    TestPages(std::shared_ptr<FakeFolderPicker> picker, std::shared_ptr<FakeTextClipboard> clipboard,
              std::shared_ptr<FakeUrlOpener> urls, ManualScheduler &scheduler)
        : m_picker(std::move(picker)), m_clipboard(std::move(clipboard)), m_urls(std::move(urls)),
          m_scheduler(scheduler)
    {
    }
    ~TestPages() override { releaseModelLoad(); }

    void setEngine(QQmlEngine &engine) { m_language = std::make_unique<InterfaceLanguage>(engine); }

    // A new application state: settings stored first (a map), and the terminals installed by their
    // bundle identifiers. The state before goes.
    Q_INVOKABLE AppState *newState(const QVariantMap &settings = {}, const QStringList &installedApps = {})
    {
        releaseModelLoad();
        m_state.reset();
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toLocal8Bit());
        m_state = std::make_unique<AppStateHarness>(settings, installedApps);
        QQmlEngine::setObjectOwnership(&m_state->state(), QQmlEngine::CppOwnership);
        return &m_state->state();
    }
    Q_INVOKABLE QString home() const { return m_home->path(); }
    Q_INVOKABLE QString storageRoot() const { return m_state->root(); }
    Q_INVOKABLE void addSession(const QString &topic, const QString &folder, const QString &markdown)
    {
        makeTree(m_state->root(), {{QStringLiteral("sessions/%1/%2/Session.md").arg(topic, folder), markdown.toUtf8()}});
    }
    // topics topics of perTopic sessions each, named "Topic 000" and "Session 00".
    Q_INVOKABLE void addSessions(int topics, int perTopic)
    {
        QMap<QString, QByteArray> tree;
        for (int t = 0; t < topics; ++t)
            for (int s = 0; s < perTopic; ++s)
                tree.insert(QStringLiteral("sessions/Topic %1/2026-03-05_1%2_Session %3_k3x9/Session.md")
                                .arg(t, 3, 10, QLatin1Char('0'))
                                .arg(s, 5, 10, QLatin1Char('0'))
                                .arg(s, 2, 10, QLatin1Char('0')),
                            "text\n");
        makeTree(m_state->root(), tree);
    }

    // The speech model: a load that succeeds, one that fails with message, or one held while the
    // model downloads until releaseModelLoad().
    Q_INVOKABLE void loadModel() { m_state->loadModel(); }
    Q_INVOKABLE void failModelLoad(const QString &message)
    {
        m_state->engines->engine->loadError = message;
        m_state->loadModel();
        m_state->engines->engine->loadError.reset();
    }
    Q_INVOKABLE void holdModelLoad()
    {
        m_held = std::make_shared<QSemaphore>();
        m_state->engines->onCreate = [held = m_held] { held->acquire(); };
        m_state->state().loadModel();
    }
    Q_INVOKABLE void releaseModelLoad()
    {
        if (m_held)
            m_held->release(1000);
        m_held.reset();
        if (m_state)
            m_state->engines->onCreate = nullptr;
    }

    Q_INVOKABLE QString clipboardText() const { return m_clipboard->text; }
    Q_INVOKABLE int clipboardWrites() const { return int(m_clipboard->writes.size()); }

    // The folder the dialog answers with; empty: the user cancels.
    Q_INVOKABLE void answerFolderDialog(const QString &folder)
    {
        m_picker->answer = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }
    Q_INVOKABLE int folderDialogsShown() const { return int(m_picker->shown.size()); }
    Q_INVOKABLE QString lastFolderDialogPrompt() const { return m_picker->shown.isEmpty() ? QString() : m_picker->shown.last().prompt; }
    Q_INVOKABLE QString lastFolderDialogMessage() const { return m_picker->shown.isEmpty() ? QString() : m_picker->shown.last().message; }
    Q_INVOKABLE QStringList filesUnder(const QString &folder) const { return ExportFixture::treeOf(folder); }
    Q_INVOKABLE QString newFolder()
    {
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        return m_folders.back()->path();
    }
    Q_INVOKABLE int urlsOpened() const { return int(m_urls->opened.size()); }
    // The URLs the application state handed to the desktop (a Warp launch, for one).
    Q_INVOKABLE QStringList urlsTheStateOpened() const
    {
        QStringList urls;
        for (const QUrl &url : m_state->urls->opened)
            urls.append(url.toString());
        return urls;
    }
    // The text of Warp's launch configuration of that name, as the launch left it for Warp.
    Q_INVOKABLE QString warpLaunchConfiguration(const QString &name) const
    {
        QFile file(CodingAgentLauncher::warpLaunchConfigurationsFolder() + QLatin1Char('/') + name + QStringLiteral(".yaml"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    Q_INVOKABLE void advance(int milliseconds) { m_scheduler.advance(std::chrono::milliseconds(milliseconds)); }
    Q_INVOKABLE void setLanguage(const QString &language) { m_language->setLanguage(language); }

private:
    std::shared_ptr<FakeFolderPicker> m_picker;
    std::shared_ptr<FakeTextClipboard> m_clipboard;
    std::shared_ptr<FakeUrlOpener> m_urls;
    ManualScheduler &m_scheduler;
    std::unique_ptr<InterfaceLanguage> m_language;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<AppStateHarness> m_state;
    std::shared_ptr<QSemaphore> m_held;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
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
        auto picker = std::make_shared<FakeFolderPicker>();
        auto clipboard = std::make_shared<FakeTextClipboard>();
        auto urls = std::make_shared<FakeUrlOpener>();
        PageEnvironment::makeShared({picker, clipboard, &m_scheduler, urls});
        m_pages = std::make_unique<TestPages>(picker, clipboard, urls, m_scheduler);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        addPallwynImportPath(*engine);
        m_pages->setEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("TestPages"), m_pages.get());
        engine->rootContext()->setContextProperty(QStringLiteral("TestDesktop"), m_desktop.get());
    }

private:
    std::unique_ptr<TestDesktop> m_desktop;
    ManualScheduler m_scheduler;
    std::unique_ptr<TestPages> m_pages;
};

} // namespace

// The Qt Quick tests of the pages (PALLWYN_QUICK_TEST_DIR), offscreen, with a settings folder and a
// home folder of their own, the pages' environment of fakes on a manual scheduler, and TestPages
// to drive them, and TestDesktop for its marks queued behind the events posted so far.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Setup setup;
    return runQuickTests(argc, argv, PALLWYN_QUICK_TEST_NAME, PALLWYN_QUICK_TEST_DIR, &setup);
}

#include "PagesQuickTestMain.moc"
