#include "App/InterfaceLanguage.h"
#include "Extensions/UserDefaults.h"
#include "Models/Pages/PageEnvironment.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/ExportFixture.h"
#include "support/FakeFolderPicker.h"
#include "support/FakeSystemAppearance.h"
#include "support/FakeTextClipboard.h"
#include "support/ManualScheduler.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {

// What the page tests set up and look at, as TestPages in QML: a storage root of their own, the
// folder dialog's answer, the clipboard, the time of the manual scheduler and the interface
// language.
class TestPages : public QObject
{
    Q_OBJECT

public:
    TestPages(std::shared_ptr<FakeFolderPicker> picker, std::shared_ptr<FakeTextClipboard> clipboard,
              ManualScheduler &scheduler)
        : m_picker(std::move(picker)), m_clipboard(std::move(clipboard)), m_scheduler(scheduler)
    {
    }

    void setEngine(QQmlEngine &engine) { m_language = std::make_unique<InterfaceLanguage>(engine); }

    // A storage root with nothing in it, for each test.
    Q_INVOKABLE void newStorageRoot()
    {
        m_fixture = std::make_unique<ExportFixture>();
        userDefaults()->setValue(QStringLiteral("storageRoot"), m_fixture->root());
    }
    Q_INVOKABLE QString storageRoot() const { return m_fixture->root(); }
    Q_INVOKABLE void addSession(const QString &topic, const QString &folder, const QString &markdown)
    {
        m_fixture->addSession(topic, folder, markdown.toUtf8());
    }
    // topics topics of perTopic sessions each, named "Topic 000" and "Session 00".
    Q_INVOKABLE void addSessions(int topics, int perTopic)
    {
        for (int t = 0; t < topics; ++t)
            for (int s = 0; s < perTopic; ++s)
                m_fixture->addSession(QStringLiteral("Topic %1").arg(t, 3, 10, QLatin1Char('0')),
                                      QStringLiteral("2026-03-05_1%1_Session %2_k3x9")
                                          .arg(s, 5, 10, QLatin1Char('0'))
                                          .arg(s, 2, 10, QLatin1Char('0')),
                                      "text\n");
    }

    Q_INVOKABLE QString clipboardText() const { return m_clipboard->text; }
    Q_INVOKABLE int clipboardWrites() const { return int(m_clipboard->writes.size()); }
    Q_INVOKABLE void setClipboardText(const QString &text) { m_clipboard->text = text; }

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

    Q_INVOKABLE void advance(int milliseconds) { m_scheduler.advance(std::chrono::milliseconds(milliseconds)); }
    Q_INVOKABLE void setLanguage(const QString &language) { m_language->setLanguage(language); }

private:
    std::shared_ptr<FakeFolderPicker> m_picker;
    std::shared_ptr<FakeTextClipboard> m_clipboard;
    ManualScheduler &m_scheduler;
    std::unique_ptr<InterfaceLanguage> m_language;
    std::unique_ptr<ExportFixture> m_fixture;
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(false));
        auto picker = std::make_shared<FakeFolderPicker>();
        auto clipboard = std::make_shared<FakeTextClipboard>();
        PageEnvironment::makeShared({picker, clipboard, &m_scheduler});
        m_pages = std::make_unique<TestPages>(picker, clipboard, m_scheduler);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        addPallwynImportPath(*engine);
        m_pages->setEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("TestPages"), m_pages.get());
    }

private:
    ManualScheduler m_scheduler;
    std::unique_ptr<TestPages> m_pages;
};

} // namespace

// The Qt Quick tests of the pages (PALLWYN_QUICK_TEST_DIR), offscreen, with a settings folder of
// their own, the pages' environment of fakes on a manual scheduler, and TestPages to drive them.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    Setup setup;
    return quick_test_main_with_setup(argc, argv, PALLWYN_QUICK_TEST_NAME, PALLWYN_QUICK_TEST_DIR, &setup);
}

#include "PagesQuickTestMain.moc"
