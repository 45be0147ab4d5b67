#include "App/FloatingPanel.h"
#include "App/PanelController.h"
#include "Models/Pill/PillRouter.h"
#include "Theme/QmlModule.h"
#include "Theme/ThemeManager.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"
#include "support/FakeSystemAppearance.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(PallwynPlugin)

// The panel's frame over the real root view and the real panel controller, on the offscreen
// platform, with the application state on fakes: whatever happens while a page is shown (a
// session started or stopped from the tray or a shortcut, Escape, the expand shortcut), the frame
// is the one of the page shown, and when the page leaves, the one of the page shown next. From a
// pill dragged partly past an edge of the screen, each page and each form of the pill lies wholly
// on it, the pill at its place moved in just enough.

// Frames in failure messages as width x height.
void PrintTo(const QSize &size, std::ostream *out)
{
    *out << size.width() << " x " << size.height();
}

namespace {

using Page = PillRouter::Page;

// The frames of the size classes (Part of the panel controller), by what the panel shows.
enum class Frame { idle, idleExpanded, recordingPill, noteInput, expanded, settings, exportPage, sheet, onboarding };

QSize frameOf(Frame frame, LayoutMode layout)
{
    const bool vertical = layout == LayoutMode::vertical;
    switch (frame) {
    case Frame::idle: return vertical ? QSize(38, 68) : QSize(68, 38);
    case Frame::idleExpanded: return vertical ? QSize(38, 195) : QSize(195, 38);
    case Frame::recordingPill: return vertical ? QSize(38, 159) : QSize(216, 38);
    case Frame::noteInput: return {280, 76};
    case Frame::expanded: return vertical ? QSize(500, 360) : QSize(380, 440);
    case Frame::settings: return {380, 565};
    case Frame::exportPage: return {380, 500};
    case Frame::sheet: return {380, 290};
    case Frame::onboarding: return {380, 480};
    }
    return {};
}

class PanelFramesTest : public ::testing::TestWithParam<LayoutMode>
{
public:
    static void SetUpTestSuite() { ThemeManager::makeShared(std::make_unique<FakeSystemAppearance>(true)); }

    void make(bool onboarded)
    {
        QCursor::setPos(10, 10);
        QVariantMap settings{{QStringLiteral("layoutMode"), rawValue(GetParam())}};
        if (onboarded)
            settings.insert(QStringLiteral("hasCompletedOnboarding"), true);
        controller.reset();
        app = std::make_unique<AppStateHarness>(settings);
        app->loadModel();
        addPallwynImportPath(engine);
        controller = std::make_unique<PanelController>(app->state(), engine, [] { return true; });
        controller->createPanel();
        ASSERT_NE(controller->hostingView(), nullptr);
        router = controller->hostingView()->findChild<PillRouter *>();
        ASSERT_NE(router, nullptr);
        settle();
    }

    // The router settles one turn after a change, and a measured pill two turns after a report.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            ASSERT_TRUE(processPostedEvents());
    }

    // Clicks the button on show that has one of these names (the layouts name some apart).
    void click(const QStringList &names)
    {
        for (const QString &name : names) {
            for (QObject *button : controller->hostingView()->findChildren<QObject *>(name)) {
                if (button->property("visible").toBool()) {
                    QMetaObject::invokeMethod(button, "clicked");
                    return;
                }
            }
        }
        FAIL() << "none of " << names.join(QLatin1Char(' ')).toStdString() << " on show";
    }

    QQmlEngine engine;
    std::unique_ptr<AppStateHarness> app;
    std::unique_ptr<PanelController> controller;
    PillRouter *router = nullptr;
};

struct Step
{
    const char *what;
    std::function<void(PanelFramesTest &)> act;
    Page page;
    Frame frame;
};

struct Sequence
{
    const char *name;
    bool onboarded;
    std::vector<Step> steps;
    // Where the pill is dragged first, and where each form of the pill then stands: every frame
    // wholly on the screen.
    std::optional<QPoint> pill = std::nullopt;
    QPoint pillOnScreen = {};
};

bool isPillFrame(Frame frame)
{
    return frame == Frame::idle || frame == Frame::idleExpanded || frame == Frame::recordingPill;
}

} // namespace

TEST_P(PanelFramesTest, TheFrameFitsThePageShownWhateverChangesBehindIt)
{
    // What a person does, and what the tray and the shortcuts do to the application state.
    const auto press = [](QStringList names) { return [names](PanelFramesTest &t) { t.click(names); }; };
    const auto start = [](PanelFramesTest &t) { t.app->startSession(); };
    const auto stop = [](PanelFramesTest &t) { t.app->state().stopSession(); };
    const auto escape = [](PanelFramesTest &t) { t.controller->collapse(); };
    const auto expandShortcut = [](PanelFramesTest &t) { t.app->state().setIsPillExpanded(true); };
    const auto skip = [](PanelFramesTest &t) { t.app->state().finalizeSession(); };
    const Step expandIdle{"the idle pill's arrow", press({"toggleButton"}), Page::Idle, Frame::idleExpanded};
    const Step openSettings{"settings", press({"settingsButton"}), Page::Settings, Frame::settings};
    const Step openExport{"export", press({"exportButton"}), Page::ExportView, Frame::exportPage};

    // Every page opened and closed from a pill partly past the top or the left edge of the screen.
    const std::vector<Step> everyPage{
        expandIdle,
        openSettings,
        {"settings closed", press({"closeButton"}), Page::Idle, Frame::idleExpanded},
        openExport,
        {"export closed", press({"closeButton"}), Page::Idle, Frame::idleExpanded},
        {"started", start, Page::CollapsedRecording, Frame::recordingPill},
        {"note", press({"noteButton"}), Page::CollapsedRecording, Frame::noteInput},
        {"note cancelled", press({"cancelButton"}), Page::CollapsedRecording, Frame::recordingPill},
        {"expand button", press({"expandButton"}), Page::ExpandedRecording, Frame::expanded},
        {"Escape", escape, Page::CollapsedRecording, Frame::recordingPill},
        {"expand shortcut", expandShortcut, Page::ExpandedRecording, Frame::expanded},
        {"stopped", press({"stopButton"}), Page::RenameSheet, Frame::sheet},
        {"Skip", skip, Page::Idle, Frame::idle},
    };
    const Sequence sequences[] = {
        {"Escape on the settings page", true,
         {expandIdle, openSettings, {"Escape", escape, Page::Settings, Frame::settings},
          {"closed", press({"closeButton"}), Page::Idle, Frame::idle}}},
        {"Escape on the export page", true,
         {expandIdle, openExport, {"Escape", escape, Page::ExportView, Frame::exportPage},
          {"closed", press({"closeButton"}), Page::Idle, Frame::idle}}},
        {"a session started and expanded behind the settings page", true,
         {expandIdle, openSettings, {"started", start, Page::Settings, Frame::settings},
          {"expand shortcut", expandShortcut, Page::Settings, Frame::settings},
          {"closed", press({"closeButton"}), Page::ExpandedRecording, Frame::expanded}}},
        {"Escape on the settings page while recording", true,
         {expandIdle, openSettings, {"started", start, Page::Settings, Frame::settings},
          {"expand shortcut", expandShortcut, Page::Settings, Frame::settings},
          {"Escape", escape, Page::Settings, Frame::settings},
          {"closed", press({"closeButton"}), Page::CollapsedRecording, Frame::recordingPill}}},
        {"a session started behind the export page", true,
         {expandIdle, openExport, {"started", start, Page::ExportView, Frame::exportPage},
          {"closed", press({"closeButton"}), Page::CollapsedRecording, Frame::recordingPill}}},
        {"a session stopped behind the settings page", true,
         {expandIdle, openSettings, {"started", start, Page::Settings, Frame::settings},
          {"stopped", stop, Page::Settings, Frame::settings},
          {"closed", press({"closeButton"}), Page::RenameSheet, Frame::sheet}}},
        {"a session started and stopped behind onboarding", false,
         {{"first launch", [](PanelFramesTest &) {}, Page::Onboarding, Frame::onboarding},
          {"started", start, Page::Onboarding, Frame::onboarding},
          {"expand shortcut", expandShortcut, Page::Onboarding, Frame::onboarding},
          {"stopped", stop, Page::Onboarding, Frame::onboarding},
          {"completed", [](PanelFramesTest &t) { t.router->completeOnboarding(); }, Page::RenameSheet, Frame::sheet}}},
        {"the note input's pill replaced by the expanded pill", true,
         {{"started", start, Page::CollapsedRecording, Frame::recordingPill},
          {"note", press({"noteButton"}), Page::CollapsedRecording, Frame::noteInput},
          {"expand shortcut", expandShortcut, Page::ExpandedRecording, Frame::expanded},
          {"collapsed", press({"collapseButton", "verticalCollapseButton"}), Page::CollapsedRecording, Frame::recordingPill},
          {"expand button", press({"expandButton"}), Page::ExpandedRecording, Frame::expanded},
          {"Escape", escape, Page::CollapsedRecording, Frame::recordingPill}}},
        {"the note input's pill replaced by the end-of-session sheet", true,
         {{"started", start, Page::CollapsedRecording, Frame::recordingPill},
          {"note", press({"noteButton"}), Page::CollapsedRecording, Frame::noteInput},
          {"stopped from the tray", stop, Page::RenameSheet, Frame::sheet},
          {"Skip", skip, Page::Idle, Frame::idle},
          {"started again", start, Page::CollapsedRecording, Frame::recordingPill}}},
        {"every page from a pill partly past the top edge", true, everyPage, QPoint(320, -20), QPoint(320, 0)},
        {"every page from a pill partly past the left edge", true, everyPage, QPoint(-30, 200), QPoint(0, 200)},
        {"every page from a pill partly past the top left corner", true, everyPage, QPoint(-30, -20), QPoint(0, 0)},
        // Only the recording pill's lowest 20 points on the screen: the note input, shorter than
        // the pill, would open wholly above the screen at the pill's place.
        {"the note from a recording pill far past the top edge", true,
         {{"started", start, Page::CollapsedRecording, Frame::recordingPill},
          {"note", press({"noteButton"}), Page::CollapsedRecording, Frame::noteInput},
          {"note cancelled", press({"cancelButton"}), Page::CollapsedRecording, Frame::recordingPill},
          {"stopped from the tray", stop, Page::RenameSheet, Frame::sheet},
          {"Skip", skip, Page::Idle, Frame::idle}},
         QPoint(320, 20 - frameOf(Frame::recordingPill, GetParam()).height()), QPoint(320, 0)},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        make(sequence.onboarded);
        if (sequence.pill)
            controller->panel()->setPosition(*sequence.pill); // dragged there
        for (const Step &step : sequence.steps) {
            SCOPED_TRACE(step.what);
            step.act(*this);
            settle();
            EXPECT_EQ(router->page(), step.page);
            const QRect frame = controller->panel()->geometry();
            EXPECT_EQ(frame.size(), frameOf(step.frame, GetParam()));
            if (!sequence.pill)
                continue;
            EXPECT_TRUE(screen.contains(frame)) << "on the screen, at " << frame.x() << ", " << frame.y();
            if (isPillFrame(step.frame))
                EXPECT_EQ(frame.topLeft(), sequence.pillOnScreen) << "the pill at its place";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PanelFramesTest, ::testing::Values(LayoutMode::horizontal, LayoutMode::vertical),
                         [](const auto &info) { return rawValue(info.param).toStdString(); });
