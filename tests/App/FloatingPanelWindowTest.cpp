#include "App/FloatingPanel.h"
#include "App/PanelController.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"

#include "support/AppStateHarness.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"
#include "support/FakeSystemAppearance.h"

#include <QGuiApplication>
#include <QLineF>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRasterWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

// The panel as the X server and a person see it: where it stands, what it asks of the window
// manager, the focus, dragging and typing.

// Sizes in failure messages as width x height.
void PrintTo(const QSizeF &size, std::ostream *out)
{
    *out << size.width() << " x " << size.height();
}

namespace {

bool exposed(const QWindow &window)
{
    return processEventsUntil([&] { return window.isExposed(); });
}

// The window that has the keyboard focus, as the X server has it. Asked on the program's own
// connection: the server answers after it has carried out every request the program made before.
quintptr serverFocusWindow()
{
    xcb_connection_t *connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const quintptr focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// Presses the left button at one point of the screen, moves to another by way of the middle and
// lets go there, as a person drags.
bool dragWithTheMouse(QPoint from, QPoint to)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                    QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                    QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2),
                    QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                    QStringLiteral("mouseup"), QStringLiteral("1")});
}

// A drag as a person makes it: pressed at `from`, moved to `to` in steps of 5 pixels 30 ms apart,
// released there, while the program goes on taking its events, so that each step reaches it on
// its own instead of folded into the last.
bool dragSlowlyWithTheMouse(QPoint from, QPoint to)
{
    QStringList commands{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("mousedown"), QStringLiteral("1")};
    const int steps = std::max(1, int(QLineF(from, to).length() / 5));
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        commands << QStringLiteral("sleep") << QStringLiteral("0.03") << QStringLiteral("mousemove")
                 << QString::number(at.x()) << QString::number(at.y());
    }
    commands << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess drag;
    drag.start(QStringLiteral("xdotool"), commands);
    return processEventsUntil([&] { return drag.state() == QProcess::NotRunning; }, 20000)
        && drag.exitStatus() == QProcess::NormalExit && drag.exitCode() == 0;
}

// A page made of the QML given, put into the panel, which is then shown.
std::unique_ptr<QQuickItem> showPage(FloatingPanel &panel, QQmlEngine &engine, const char *qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    if (!page) {
        ADD_FAILURE() << component.errorString().toStdString();
        return page;
    }
    page->setParentItem(panel.contentView());
    panel.show();
    if (!exposed(panel))
        ADD_FAILURE() << "the panel is not shown";
    return page;
}

} // namespace

TEST(FloatingPanelWindowTest, StandsWhereItIsPutAndAsksToFloatOnEveryDesktopOutOfTheTaskBar)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FloatingPanel panel(QRect(300, 60, 68, 38), true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first show" : "shown again after hiding");
        panel.show();
        ASSERT_TRUE(exposed(panel));
        EXPECT_EQ(serverWindowGeometry(panel.winId()), QRect(300, 60, 68, 38));
        const QString states = serverWindowProperty(panel.winId(), QStringLiteral("_NET_WM_STATE"));
        for (const char *state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                  "_NET_WM_STATE_ABOVE"})
            EXPECT_TRUE(states.contains(QLatin1String(state))) << states.toStdString();
        EXPECT_EQ(serverWindowProperty(panel.winId(), QStringLiteral("_NET_WM_DESKTOP")),
                  QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
        panel.hide();
        ASSERT_TRUE(processEventsUntil([&] { return !panel.isExposed(); }));
    }
}

TEST(FloatingPanelWindowTest, ShowingLeavesTheFocusWithTheWindowInFrontAndAClickGivesTheNoteFieldTheKeys)
{
    QRasterWindow front;
    front.setGeometry(600, 400, 300, 200);
    front.show();
    front.requestActivate();
    ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &front; }));

    FloatingPanel panel(QRect(100, 100, 280, 76), true);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextInput { x: 20; y: 20; width: 200; height: 30 }\n", QUrl());
    auto *field = qobject_cast<QQuickItem *>(component.create());
    ASSERT_NE(field, nullptr) << component.errorString().toStdString();
    field->setParentItem(panel.contentView());
    panel.show();
    ASSERT_TRUE(exposed(panel));
    // Whatever the showing queued has run; a focus the panel asked for would now be the server's.
    ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(serverFocusWindow(), front.winId());
    EXPECT_EQ(QGuiApplication::focusWindow(), &front);

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("150"), QStringLiteral("130"), QStringLiteral("click"),
                         QStringLiteral("1")}));
    ASSERT_TRUE(processEventsUntil([&] { return QGuiApplication::focusWindow() == &panel && field->hasActiveFocus(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("note")}));
    EXPECT_TRUE(processEventsUntil([&] { return field->property("text").toString() == QLatin1String("note"); }));
    delete field;
}

// The settings page's body: a list taller than the panel, the pairing code (a read-only text) in
// its header. Dragged across as a person selects text, the code is selected whole and the panel
// stays where it is; dragged by an empty part, up and across, the body moves the panel as the
// background does and stays scrolled where it was.
TEST(FloatingPanelWindowTest, DraggingAcrossATextSelectsItAndTheRestOfAScrollingPageMovesThePanel)
{
    FloatingPanel panel(QRect(200, 200, 380, 440), true);
    QQmlEngine engine;
    const std::unique_ptr<QQuickItem> page = showPage(panel, engine,
                                                      "import QtQuick\n"
                                                      "ListView {\n"
                                                      "    width: 380; height: 440; model: 1; delegate: Item {}\n"
                                                      "    boundsBehavior: Flickable.StopAtBounds\n"
                                                      "    header: Item {\n"
                                                      "        width: 380; height: 1200\n"
                                                      "        TextEdit {\n"
                                                      "            objectName: 'code'; x: 20; y: 20; text: '5097 1305'\n"
                                                      "            readOnly: true; selectByMouse: true; font.pixelSize: 18\n"
                                                      "        }\n"
                                                      "    }\n"
                                                      "}\n");
    ASSERT_NE(page, nullptr);
    auto *code = page->findChild<QQuickItem *>(QStringLiteral("code"));
    ASSERT_NE(code, nullptr);
    const QPoint start = code->mapToGlobal(QPointF(1, code->height() / 2)).toPoint();
    ASSERT_TRUE(dragWithTheMouse(start, start + QPoint(int(code->width()) + 20, 0)));
    EXPECT_TRUE(processEventsUntil([&] { return code->property("selectedText").toString() == QLatin1String("5097 1305"); }))
        << code->property("selectedText").toString().toStdString();
    EXPECT_EQ(panel.geometry(), QRect(200, 200, 380, 440));

    const qreal top = page->property("contentY").toReal();
    ASSERT_TRUE(dragWithTheMouse(QPoint(390, 500), QPoint(450, 380)));
    EXPECT_TRUE(processEventsUntil([&] { return panel.geometry() == QRect(260, 80, 380, 440); }))
        << panel.geometry().x() << "," << panel.geometry().y();
    EXPECT_EQ(page->property("contentY").toReal(), top);
    EXPECT_FALSE(page->property("moving").toBool());
}

TEST(FloatingPanelWindowTest, DraggingTheBackgroundMovesThePanelAndTheEdgesResizeItWithinItsLimits)
{
    FloatingPanel panel(QRect(200, 200, 380, 440), true);
    panel.show();
    ASSERT_TRUE(exposed(panel));
    ASSERT_TRUE(dragWithTheMouse(QPoint(390, 420), QPoint(490, 470)));
    EXPECT_TRUE(processEventsUntil([&] { return panel.geometry() == QRect(300, 250, 380, 440); }))
        << panel.geometry().x() << "," << panel.geometry().y();

    // Not resizable: the edge moves the panel like the rest of the background.
    ASSERT_TRUE(dragWithTheMouse(QPoint(678, 470), QPoint(578, 470)));
    EXPECT_TRUE(processEventsUntil([&] { return panel.geometry() == QRect(200, 250, 380, 440); }));

    // Resizable with a free width: the right edge drags the width up to 600, no further.
    panel.setResizable(true, std::nullopt, LayoutMode::horizontal);
    ASSERT_TRUE(dragWithTheMouse(QPoint(578, 470), QPoint(878, 470)));
    EXPECT_TRUE(processEventsUntil([&] { return panel.geometry() == QRect(200, 250, 600, 440); }))
        << panel.geometry().width();
    // With the width fixed, the lower edge still drags the height, down to 300.
    panel.setResizable(true, 600, LayoutMode::horizontal);
    ASSERT_TRUE(dragWithTheMouse(QPoint(500, 688), QPoint(500, 400)));
    EXPECT_TRUE(processEventsUntil([&] { return panel.geometry() == QRect(200, 250, 600, 300); }))
        << panel.geometry().height();
    // The vertical layout's expanded page: the corner drags it out to 700 x 500, no further.
    panel.setResizable(true, std::nullopt, LayoutMode::vertical);
    ASSERT_TRUE(dragWithTheMouse(QPoint(798, 548), QPoint(1200, 1000)));
    EXPECT_TRUE(processEventsUntil([&] { return panel.geometry() == QRect(200, 250, 700, 500); }))
        << panel.geometry().width() << "x" << panel.geometry().height();
}

TEST(FloatingPanelWindowTest, ANewFrameReachesTheContentViewBeforeTheServerConfirmsIt)
{
    FloatingPanel panel(QRect(300, 60, 216, 38), true);
    panel.show();
    ASSERT_TRUE(exposed(panel));
    QQuickItem root(panel.contentView());
    QObject::connect(panel.contentView(), &QQuickItem::heightChanged, &root,
                     [&] { root.setSize(panel.contentView()->size()); });

    // The page laid out in the next frame drawn is laid out in the new frame, whenever the
    // window system answers.
    panel.setFrame(QRect(300, 60, 380, 440));
    EXPECT_EQ(panel.contentView()->size(), QSizeF(380, 440));
    EXPECT_EQ(root.size(), QSizeF(380, 440));
    for (QQuickItem *layer : {panel.visualEffectView(), panel.tintOverlay()})
        EXPECT_EQ(layer->size(), QSizeF(380, 440));
    EXPECT_TRUE(processEventsUntil([&] { return serverWindowGeometry(panel.winId()) == QRect(300, 60, 380, 440); }));
    EXPECT_EQ(panel.contentView()->size(), QSizeF(380, 440));
}

namespace {

// The resizable pages as the panel controller shows them over the real root view, in each layout:
// the settings and the export page, their width fixed, and the expanded recording pill.
class ResizablePagesWindowTest : public ::testing::TestWithParam<LayoutMode>
{
public:
    static void SetUpTestSuite() { ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(true)); }

    enum class Page { settings, exportView, expanded };

    // Shows the page in a panel of its own at the default place: a fresh program each time.
    void show(Page page)
    {
        controller.reset();
        app = std::make_unique<AppStateHarness>(QVariantMap{{QStringLiteral("hasCompletedOnboarding"), true},
                                                            {QStringLiteral("layoutMode"), rawValue(GetParam())}});
        app->loadModel();
        addPallwynImportPath(engine);
        controller = std::make_unique<PanelController>(app->state(), engine, [] { return true; });
        controller->createPanel();
        controller->orderFront();
        ASSERT_TRUE(exposed(*controller->panel()));
        switch (page) {
        case Page::settings: controller->onShowSettings(); break;
        case Page::exportView: controller->onShowExport(); break;
        case Page::expanded:
            app->startSession();
            controller->onToggleExpand();
            break;
        }
        ASSERT_TRUE(processEventsUntil([&] { return serverWindowGeometry(panel().winId()) == panel().geometry(); }));
        ASSERT_TRUE(panel().isResizable());
    }

    FloatingPanel &panel() { return *controller->panel(); }

    // The frame is this one, as the X server has it and the panel knows it.
    bool settlesAt(const QRect &frame)
    {
        return processEventsUntil([&] { return panel().geometry() == frame && serverWindowGeometry(panel().winId()) == frame; });
    }

    // The empty part of the page's scrolling body: its left inset, halfway down.
    QPoint bodyPoint()
    {
        for (QQuickItem *body : controller->hostingView()->findChildren<QQuickItem *>()) {
            const QString name = body->objectName();
            if ((name == QLatin1String("scrollArea") || name == QLatin1String("rows")) && body->isVisible())
                return body->mapToGlobal(QPointF(9, body->height() / 2)).toPoint();
        }
        ADD_FAILURE() << "no scrolling body on show";
        return {};
    }

    // How far each list or page body on show is scrolled, in the order they are found.
    QList<qreal> scrolled()
    {
        QList<qreal> offsets;
        for (QQuickItem *item : controller->hostingView()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickFlickable") && item->isVisible())
                offsets << item->property("contentX").toReal() << item->property("contentY").toReal();
        return offsets;
    }

    QQmlEngine engine;
    std::unique_ptr<AppStateHarness> app;
    std::unique_ptr<PanelController> controller;
};

} // namespace

// A press 1 to 4 pixels inside the lower or the right edge of a resizable page, dragged, resizes it
// and never moves it, whatever the page holds under the pointer there (the settings page's list,
// the export page's buttons, the transcript beside the vertical toolbar); a page of fixed width
// keeps its width. The press on the page's body moves it.
TEST_P(ResizablePagesWindowTest, APressInsideTheLowerOrRightEdgeResizesThePageAndOneOnTheBodyMovesIt)
{
    struct Case
    {
        const char *name;
        Page page;
        bool fixedWidth;
    };
    const Case cases[] = {
        {"settings", Page::settings, true},
        {"export", Page::exportView, true},
        {"expanded", Page::expanded, false},
    };
    const int by = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(show(c.page));
        const QRect opened = panel().geometry();
        const QRect shorter = opened.adjusted(0, 0, 0, -by);
        const QRect wider = c.fixedWidth ? opened : opened.adjusted(0, 0, by, 0);
        for (int inset = 1; inset <= 4; ++inset) {
            SCOPED_TRACE(inset);
            const QPoint lower(opened.center().x(), opened.bottom() - inset + 1);
            ASSERT_TRUE(dragWithTheMouse(lower, lower - QPoint(0, by)));
            EXPECT_TRUE(settlesAt(shorter)) << "lower edge up: " << panel().geometry().y() << ", " << panel().height();
            ASSERT_TRUE(dragWithTheMouse(lower - QPoint(0, by), lower));
            EXPECT_TRUE(settlesAt(opened)) << "lower edge down: " << panel().geometry().y() << ", " << panel().height();

            const QPoint right(opened.right() - inset + 1, opened.center().y());
            ASSERT_TRUE(dragWithTheMouse(right, right + QPoint(by, 0)));
            if (c.fixedWidth) // left as it is: the lower edge's drag after it shows that it was taken
                ASSERT_TRUE(dragWithTheMouse(lower, lower - QPoint(0, by)));
            EXPECT_TRUE(settlesAt(c.fixedWidth ? shorter : wider)) << "right edge out: " << panel().geometry().x()
                                                                   << ", " << panel().width();
            if (c.fixedWidth)
                ASSERT_TRUE(dragWithTheMouse(lower - QPoint(0, by), lower));
            else
                ASSERT_TRUE(dragWithTheMouse(right + QPoint(by, 0), right));
            ASSERT_TRUE(settlesAt(opened));
        }

        const QPoint body = bodyPoint();
        ASSERT_TRUE(dragWithTheMouse(body, body + QPoint(by, by)));
        EXPECT_TRUE(settlesAt(opened.translated(by, by))) << "body: " << panel().geometry().x() << ", "
                                                          << panel().geometry().y();
    }
}

// The edge dragged slowly, as a person does, over the settings page's list: the page gets shorter
// and the list under the pointer scrolls not at all.
TEST_P(ResizablePagesWindowTest, ADragAtTheLowerEdgeScrollsNothingUnderIt)
{
    ASSERT_NO_FATAL_FAILURE(show(Page::settings));
    const QRect opened = panel().geometry();
    ASSERT_TRUE(processEventsUntil([&] { return !scrolled().isEmpty(); })) << "the settings page has a list";
    const QList<qreal> before = scrolled();
    const QPoint lower(opened.center().x(), opened.bottom() - 1);
    ASSERT_TRUE(dragSlowlyWithTheMouse(lower, lower - QPoint(0, 100)));
    EXPECT_TRUE(settlesAt(opened.adjusted(0, 0, 0, -100))) << panel().geometry().y() << ", " << panel().height();
    EXPECT_EQ(scrolled(), before);
}

// Escape while the expanded page's edge is being dragged: the recording pill takes its own frame,
// and the rest of the drag, up to the release, leaves it there.
TEST_P(ResizablePagesWindowTest, EscapeDuringAnEdgeDragLeavesTheRecordingPillInItsOwnFrame)
{
    // The releases of the mouse button that reached the panel.
    struct Releases : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::MouseButtonRelease;
            return false;
        }
    };
    const QSize recordingPill = GetParam() == LayoutMode::vertical ? QSize(38, 159) : QSize(216, 38);
    for (const bool rightEdge : {true, false}) {
        SCOPED_TRACE(rightEdge ? "right edge" : "lower edge");
        ASSERT_NO_FATAL_FAILURE(show(Page::expanded));
        Releases releases;
        panel().installEventFilter(&releases);
        const QRect opened = panel().geometry();
        const QPoint edge = rightEdge ? QPoint(opened.right() - 1, opened.center().y())
                                      : QPoint(opened.center().x(), opened.bottom() - 1);
        const QPoint step = rightEdge ? QPoint(20, 0) : QPoint(0, 20);
        const auto moveTo = [](QPoint at) {
            return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        };
        ASSERT_TRUE(moveTo(edge));
        ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(moveTo(edge + step));
        ASSERT_TRUE(settlesAt(opened.adjusted(0, 0, step.x(), step.y()))) << "the drag is under way";

        controller->collapse(); // Escape
        const QRect pill(opened.topLeft(), recordingPill);
        EXPECT_EQ(panel().geometry(), pill);
        ASSERT_TRUE(moveTo(edge + 3 * step));
        ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(processEventsUntil([&] { return releases.count == 1; }));
        EXPECT_TRUE(settlesAt(pill)) << panel().geometry().width() << " x " << panel().geometry().height();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ResizablePagesWindowTest, ::testing::Values(LayoutMode::horizontal, LayoutMode::vertical),
                         [](const auto &info) { return rawValue(info.param).toStdString(); });
