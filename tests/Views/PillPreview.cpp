// Renders the pill's pages over an application state on fakes into PNG files, one per page, in
// the given theme and layout, at the panel sizes the pages report; for looking at the pages
// without the whole application. Not run by the tests.
//
//   pallwyn-pill-preview OUTPUT_FOLDER [dark|light] [horizontal|vertical]

#include "Models/Pill/PillSize.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/EventLoop.h"
#include "support/FakeSystemAppearance.h"
#include "support/PillTestApp.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

namespace {

using PillContentView::PillSize;

// The panel's frames of the size classes, in the horizontal or the vertical layout.
QSize frameFor(PillSize size, bool vertical)
{
    switch (size) {
    case PillSize::collapsedIdle: return vertical ? QSize(38, 68) : QSize(68, 38);
    case PillSize::expandedIdle: return vertical ? QSize(38, 195) : QSize(195, 38);
    case PillSize::recordingMini: return vertical ? QSize(38, 159) : QSize(216, 38);
    case PillSize::expanded: return vertical ? QSize(500, 360) : QSize(380, 440);
    case PillSize::settings: return QSize(380, 565);
    case PillSize::exportView: return QSize(380, 500);
    case PillSize::renameSession: return QSize(380, 290);
    case PillSize::onboarding: return QSize(380, 480);
    }
    return {};
}

// Stands in for the panel controller: a window that takes the frame of each size report, or the
// root view's own size while the note input is open.
class Panel : public QObject
{
    Q_OBJECT

public:
    Panel(QQuickItem *root, bool vertical) : m_root(root), m_vertical(vertical)
    {
        m_window.setColor(ThemeManager::shared()->isDark() ? QColor(30, 30, 32) : QColor(246, 246, 246));
        root->setParentItem(m_window.contentItem());
        connect(root, SIGNAL(resize(int)), this, SLOT(resize(int)));
        connect(root, SIGNAL(inputModeChanged(bool)), this, SLOT(setInputMode(bool)));
        m_window.show();
    }

    void shoot(const QString &path)
    {
        processEventsFor(80);
        QSize size = frameFor(m_size, m_vertical);
        if (m_inputMode)
            size = QSize(qMax(60, int(m_root->implicitWidth())), qMax(38, int(m_root->implicitHeight())));
        m_window.resize(size);
        m_root->setSize(size);
        processEventsFor(80);
        const QImage image = m_window.grabWindow();
        image.save(path);
        std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    }

public slots:
    void resize(int size) { m_size = PillSize(size); }
    void setInputMode(bool inputMode) { m_inputMode = inputMode; }

private:
    QQuickWindow m_window;
    QQuickItem *m_root;
    bool m_vertical;
    PillSize m_size = PillSize::collapsedIdle;
    bool m_inputMode = false;
};

QQuickItem *makeRoot(QQmlEngine &engine, AppState *appState)
{
    QQmlComponent component(&engine);
    component.setData("import Pallwyn\nPillContentView {}", QUrl());
    auto *root = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(appState)}}));
    if (!root)
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return root;
}

// The named item on show (views that a change replaced linger hidden until they are deleted).
template <typename T> T *find(QQuickItem *root, const char *name)
{
    for (T *item : root->findChildren<T *>(QLatin1String(name)))
        if (item->property("visible").toBool())
            return item;
    return nullptr;
}

void click(QQuickItem *root, const char *name)
{
    processEventsFor(50);
    if (QObject *button = find<QObject>(root, name))
        QMetaObject::invokeMethod(button, "clicked");
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: pallwyn-pill-preview OUTPUT_FOLDER [dark|light] [horizontal|vertical]\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    const QString theme = arguments.value(2, QStringLiteral("dark"));
    const QString layout = arguments.value(3, QStringLiteral("horizontal"));
    const bool vertical = layout == QLatin1String("vertical");
    QDir().mkpath(folder);
    ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(theme != QLatin1String("light")));

    PillTestApp app;
    app.reset({{QStringLiteral("layoutMode"), layout}});
    QQmlEngine engine;
    addPallwynImportPath(engine);
    QQuickItem *root = makeRoot(engine, app.appState());
    if (!root)
        return 1;
    Panel panel(root, vertical);
    const auto shoot = [&](const char *page) {
        panel.shoot(QStringLiteral("%1/%2-%3-%4.png").arg(folder, QLatin1String(page), theme, layout));
    };

    app.beginModelLoad();
    shoot("idle-collapsed-loading");
    click(root, "toggleButton");
    shoot("idle-expanded-loading");
    app.finishModelLoad();
    shoot("idle-expanded");
    click(root, "toggleButton");
    shoot("idle-collapsed");

    app.startSession();
    app.advance(65000);
    shoot("recording-collapsed");
    app.pairingPending();
    shoot("recording-collapsed-pairing");
    app.companionActive();
    click(root, "noteButton");
    shoot("recording-note-empty");
    if (auto *field = find<QObject>(root, "noteField"))
        field->setProperty("text", QStringLiteral("Ask the team about the release date"));
    shoot("recording-note-text");
    if (auto *field = find<QObject>(root, "noteField"))
        field->setProperty("text", QString());
    click(root, "cancelButton");

    click(root, "expandButton");
    shoot("expanded-listening");
    app.speak(QStringLiteral("So the plan for today is to finish the login page and then look at the"));
    app.speak(QStringLiteral("reports that came in overnight."));
    app.hear(QStringLiteral("Welcome back to the weekly product sync, everyone."));
    app.appState()->insertNote(QStringLiteral("Check the crash on startup"));
    app.screenshot();
    app.agentNote(QStringLiteral("I looked at the crash: the settings file is read before it exists."),
                  QStringLiteral("claude"));
    app.photoAnnounced(QStringLiteral("IMG_0042.jpg"));
    app.speak(QStringLiteral("Right, let me note that down."));
    app.setPartial(false, QStringLiteral("and after that we"));
    app.setPartial(true, QStringLiteral("next item on the agenda"));
    shoot("expanded-transcript");
    app.failStreaming(QStringLiteral("Audio capture failed: the microphone is in use by another application "
                                     "and could not be opened. Close the other application and try again."));
    shoot("expanded-error");
    app.appState()->setIsPillExpanded(false);
    shoot("recording-collapsed-error");
    app.appState()->setIsPillExpanded(true);
    app.setPartial(false, QString());
    app.setPartial(true, QString());

    app.makeTopics({QStringLiteral("Work"), QStringLiteral("Research"), QStringLiteral("Untitled")});
    app.appState()->stopSession();
    shoot("rename-sheet");
    return 0;
}

#include "PillPreview.moc"
