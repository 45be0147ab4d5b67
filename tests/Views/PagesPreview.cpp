// Renders the settings, export and onboarding pages over an application state on fakes into PNG
// files, at the panel's frames of their size classes, in one theme and one interface language; for
// looking at the pages without the whole application. Not run by the tests.
//
//   pallwyn-pages-preview OUTPUT_FOLDER [dark|light] [en|zh-Hans]

#include "App/InterfaceLanguage.h"
#include "Models/Pages/PageEnvironment.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"
#include "support/FakeFolderPicker.h"
#include "support/FakeSystemAppearance.h"
#include "support/FakeTextClipboard.h"
#include "support/FileTree.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {

// A window of the panel's size with one page in it, on the page colour.
class PagePreview
{
public:
    PagePreview(QQmlEngine &engine, const char *type, AppState *state, QSize size)
    {
        m_window.setColor(ThemeManager::shared()->surface());
        m_window.resize(size);
        QQmlComponent component(&engine);
        component.setData(QByteArray("import Pallwyn\n") + type + " {}", QUrl());
        m_page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(state)}}));
        if (!m_page) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        m_page->setParentItem(m_window.contentItem());
        m_page->setSize(size);
        m_window.show();
    }
    ~PagePreview() { delete m_page; }

    QQuickItem *page() const { return m_page; }

    void shoot(const QString &path)
    {
        processEventsFor(150);
        const QImage image = m_window.grabWindow();
        image.save(path);
        std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    }

    // Scrolls the page's body to its end.
    void scrollToEnd()
    {
        if (QObject *area = m_page->findChild<QObject *>(QStringLiteral("scrollArea")))
            area->setProperty("contentY", area->property("originY").toReal() + area->property("contentHeight").toReal()
                                              - area->property("height").toReal());
    }

private:
    QQuickWindow m_window;
    QQuickItem *m_page = nullptr;
};

void makeSessions(const QString &root)
{
    makeTree(root, {
        {"sessions/Client Onboarding/2026-03-02_101500_Kickoff call_a1b2/Session.md", "# Kickoff\n"},
        {"sessions/Client Onboarding/2026-03-04_140000_Untitled_c3d4/Session.md", "# Untitled\n"},
        {"sessions/Client Onboarding/2026-03-06_093000_Requirements walkthrough with the whole team_e5f6/Session.md", "#\n"},
        {"sessions/Research/2026-03-05_143045_Design review_k3x9/Session.md", "# Design review\n"},
        {"sessions/Research/2026-03-07_110000_my_idea_z9y8/Session.md", "# Idea\n"},
        {"sessions/Research/2026-03-08_160000_会议记录_m1n2/Session.md", "# 会议\n"},
        {"sessions/Weekly/2026-03-09_090000_Standup_p3q4/Session.md", "# Standup\n"},
        {"sessions/Weekly/2026-03-16_090000_Standup_r5s6/Session.md", "# Standup\n"},
        {"sessions/Weekly/2026-03-23_090000_Standup_t7u8/Session.md", "# Standup\n"},
        {"sessions/Weekly/2026-03-30_090000_Standup_v9w0/Session.md", "# Standup\n"},
    });
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pallwyn-pages-preview OUTPUT_FOLDER [dark|light] [en|zh-Hans]\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    const QString theme = arguments.value(2, QStringLiteral("dark"));
    const QString language = arguments.value(3, QStringLiteral("en"));
    QDir().mkpath(folder);
    ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(theme != QLatin1String("light")));
    ThemeManager::shared()->setAppTheme(theme == QLatin1String("light") ? AppTheme::Light : AppTheme::Dark);
    auto folderPicker = std::make_shared<FakeFolderPicker>();
    PageEnvironment::makeShared({folderPicker, std::make_shared<FakeTextClipboard>()});

    AppStateHarness state({{QStringLiteral("appLanguage"), language}},
                          {QStringLiteral("com.apple.Terminal"), QStringLiteral("dev.warp.Warp-Stable")});
    makeSessions(state.root());
    QQmlEngine engine;
    addPallwynImportPath(engine);
    InterfaceLanguage interfaceLanguage(engine);
    interfaceLanguage.setLanguage(language);
    const auto path = [&](const char *page) {
        return QStringLiteral("%1/%2-%3-%4.png").arg(folder, QLatin1String(page), theme, language);
    };

    {
        // A model that downloads until released, for the speech engine's progress.
        auto held = std::make_shared<QSemaphore>();
        state.engines->onCreate = [held] { held->acquire(); };
        state->loadModel();
        processEventsFor(100);
        PagePreview settings(engine, "SettingsView", &state.state(), QSize(380, 565));
        settings.shoot(path("settings-loading"));
        held->release();
        state.waitFor([&] { return !state->isModelLoading(); });
        state.engines->onCreate = nullptr;
        settings.shoot(path("settings-top"));
        settings.scrollToEnd();
        settings.shoot(path("settings-end"));
    }
    {
        PagePreview exportPage(engine, "ExportView", &state.state(), QSize(380, 500));
        exportPage.shoot(path("export"));
        QObject *model = exportPage.page()->property("exportModel").value<QObject *>();
        QMetaObject::invokeMethod(model, "toggleTopic", Q_ARG(int, 0));
        QMetaObject::invokeMethod(model, "toggleExpanded", Q_ARG(int, 4));
        exportPage.shoot(path("export-ticked"));
        QMetaObject::invokeMethod(model, "setAll", Q_ARG(bool, false));
        exportPage.shoot(path("export-none"));
        // Saved twice into one folder: the second Save keeps what the first wrote and says so.
        QTemporaryDir target;
        folderPicker->answer = target.path();
        QMetaObject::invokeMethod(model, "setAll", Q_ARG(bool, true));
        for (int save = 0; save < 2; ++save) {
            QMetaObject::invokeMethod(model, "exportToFolder");
            state.waitFor([&] { return model->property("canSave").toBool(); });
        }
        exportPage.shoot(path("export-saved-again"));
    }
    {
        AppStateHarness fresh({{QStringLiteral("appLanguage"), language}});
        PagePreview onboarding(engine, "OnboardingView", &fresh.state(), QSize(380, 480));
        QObject *model = onboarding.page()->property("onboarding").value<QObject *>();
        onboarding.shoot(path("onboarding-1-welcome"));
        auto held = std::make_shared<QSemaphore>();
        fresh.engines->onCreate = [held] { held->acquire(); };
        fresh->loadModel();
        QMetaObject::invokeMethod(model, "advance", Q_ARG(bool, false));
        onboarding.shoot(path("onboarding-2-downloading"));
        held->release();
        fresh.waitFor([&] { return !fresh->isModelLoading(); });
        fresh.engines->onCreate = nullptr;
        onboarding.shoot(path("onboarding-2-ready"));
        // The last card names the storage root; the carousel would take four turns to reach it.
        if (QObject *step = onboarding.page()->findChild<QObject *>(QStringLiteral("speechEngineStep"))) {
            step->setProperty("carouselIndex", 4);
            onboarding.shoot(path("onboarding-2-last-card"));
        }
        fresh.engines->engine->loadError = QStringLiteral("The speech model could not be loaded: the file is damaged.");
        fresh.loadModel();
        onboarding.shoot(path("onboarding-2-failed"));
        fresh.engines->engine->loadError.reset();
        fresh.loadModel();
        QMetaObject::invokeMethod(model, "advance", Q_ARG(bool, true));
        onboarding.shoot(path("onboarding-3-preferences"));
    }
    return 0;
}
