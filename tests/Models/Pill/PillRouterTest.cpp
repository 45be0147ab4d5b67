/*
 * Tests how PillRouter picks the pill panel's page from the application's flags, and when it emits
 * sizeReported and pageChanged. FakeAppState implements PillStateAccess and calls
 * router->stateChanged after every single flag change, so an operation that sets several flags
 * exposes its intermediate states to the router. The fixture records reports and pages through
 * signal connections, and settle runs the event loop so the router's deferred work completes. The
 * tests check that nothing switches before events are processed, that a page reports only once it
 * is shown, and that changes hidden behind a covering page report nothing until that page leaves.
 */
#include "Models/Pill/PillRouter.h"
#include "Models/Pill/PillStateAccess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

using PillContentView::PillSize;
using Page = PillRouter::Page;

namespace {

// The application state's flags, changed one assignment at a time in the order in which the
// application state's operations change them; each change notifies the router as a change signal
// would.
class FakeAppState : public PillStateAccess
{
public:
    PillFlags flags() const override { return m_flags; }
    // The router's own writes go through set, so it hears them as it would hear any other change.
    void setPillExpanded(bool expanded) override { set(&PillFlags::isPillExpanded, expanded); }
    void completeOnboarding() override { set(&PillFlags::showOnboarding, false); }

    void set(bool PillFlags::*flag, bool value)
    {
        // Assigning a flag its current value is a no-op and notifies no one, so repeating a step
        // costs no stateChanged call.
        if (m_flags.*flag == value)
            return;
        m_flags.*flag = value;
        // The pointer is null until open has built a router, so the flags set before that notify
        // nothing.
        if (router)
            router->stateChanged();
    }
    void startSession()
    {
        set(&PillFlags::isRecording, true);
        set(&PillFlags::isPillExpanded, false);
    }
    // The three flags change one at a time: after the first two the flags can read as plain idle,
    // which choosePage maps to Idle, before the sheet flag goes on;
    // aStopShowsTheSheetOnceAndNeverTheIdlePill checks that Idle never shows in between.
    void stopSession()
    {
        set(&PillFlags::isRecording, false);
        set(&PillFlags::isPillExpanded, false);
        set(&PillFlags::showRenameSheet, true);
    }
    // The sheet is cleared before the pill is expanded and recording is set, so the router passes
    // through an expanded-only state, which is Idle, on the way back.
    void resumeCurrentSession()
    {
        set(&PillFlags::showRenameSheet, false);
        set(&PillFlags::isPillExpanded, true);
        set(&PillFlags::isRecording, true);
    }
    void finalizeSession() { set(&PillFlags::showRenameSheet, false); }

    // Set by open once the router exists.
    PillRouter *router = nullptr;

private:
    PillFlags m_flags;
};

// The panel controller's side: every size report and every page the panel showed.
class PillRouterTest : public ::testing::Test
{
protected:
    // Builds the router over these flags; returns what the first page reported.
    QList<PillSize> open(PillFlags flags = {})
    {
        // Writes all six flags into the one shared FakeAppState, so leftovers from an earlier open
        // or test case are overwritten. On a second open, state.router still points at the
        // previous router, which is replaced right after.
        for (auto [flag, value] : {std::pair{&PillFlags::showOnboarding, flags.showOnboarding},
                                   {&PillFlags::showSettings, flags.showSettings},
                                   {&PillFlags::showExportView, flags.showExportView},
                                   {&PillFlags::showRenameSheet, flags.showRenameSheet},
                                   {&PillFlags::isRecording, flags.isRecording},
                                   {&PillFlags::isPillExpanded, flags.isPillExpanded}})
            state.set(flag, value);
        // Assigning the new router destroys the previous one, and its signal connections go with
        // it.
        router = std::make_unique<PillRouter>(state);
        state.router = router.get();
        QObject::connect(router.get(), &PillRouter::sizeReported, [this](PillSize size) { reports.append(size); });
        // Records the page current when the signal fires. Settle does not clear this list; tests
        // clear it by hand.
        QObject::connect(router.get(), &PillRouter::pageChanged, [this] { pages.append(router->page()); });
        // Returns only the first page's reports, because settle empties the list each time it
        // runs.
        return settle();
    }
    // Lets the router settle; returns the reports since the last look.
    QList<PillSize> settle()
    {
        // Posted events run here; the router's page switches and size reports happen only during
        // this call, as the stop test shows by checking before it.
        QCoreApplication::processEvents();
        // Hands back the reports and empties the list, so each settle sees only what came after
        // the previous one.
        return std::exchange(reports, {});
    }

    FakeAppState state;
    std::unique_ptr<PillRouter> router;
    QList<PillSize> reports;
    QList<Page> pages;
};

} // namespace

// The cases show the order of priority: onboarding, settings, export, rename sheet, then recording
// (expanded or collapsed), and idle otherwise. An expanded flag without recording still gives
// Idle.
TEST(PillRouterRules, theFirstConditionThatHoldsPicksThePage)
{
    struct Case
    {
        PillFlags flags;
        Page page;
    };
    // onboarding, settings, export, rename sheet, recording, expanded
    const std::vector<Case> cases = {
        {{}, Page::Idle},
        {{.isPillExpanded = true}, Page::Idle},
        {{.isRecording = true}, Page::CollapsedRecording},
        {{.isRecording = true, .isPillExpanded = true}, Page::ExpandedRecording},
        {{.showRenameSheet = true, .isRecording = true, .isPillExpanded = true}, Page::RenameSheet},
        {{.showExportView = true, .showRenameSheet = true}, Page::ExportView},
        {{.showSettings = true, .showExportView = true}, Page::Settings},
        {{.showOnboarding = true, .showSettings = true, .isRecording = true}, Page::Onboarding},
    };
    // The expected page is streamed as an int so a failure names the case.
    for (const Case &c : cases)
        EXPECT_EQ(PillRouter::choosePage(c.flags), c.page) << int(c.page);
}

TEST_F(PillRouterTest, theFirstPageReportsWhenItComesIntoView)
{
    EXPECT_EQ(open({.showOnboarding = true}), QList<PillSize>({PillSize::onboarding}));
    EXPECT_EQ(router->page(), Page::Onboarding);
    // The first page reports its size once it is in view but emits no pageChanged.
    EXPECT_TRUE(pages.isEmpty());
    // The second open clears onboarding and sets expanded, which gives the Idle page with its
    // expanded size class.
    EXPECT_EQ(open({.isPillExpanded = true}), QList<PillSize>({PillSize::expandedIdle}));
}

TEST_F(PillRouterTest, theSessionCycleReportsWhatThePanelNeeds)
{
    struct Step
    {
        const char *what;
        std::function<void()> act;
        Page page;
        QList<PillSize> reports;
    };
    // Each step lists its exact reports in order; some transitions report their size class twice
    // and others once, and the test fixes those counts.
    const std::vector<Step> cycle = {
        {"onboarding completed", [&] { router->completeOnboarding(); }, Page::Idle,
         {PillSize::collapsedIdle, PillSize::collapsedIdle}},
        {"toggle open", [&] { router->toggleIdlePill(); }, Page::Idle, {PillSize::expandedIdle}},
        {"toggle closed", [&] { router->toggleIdlePill(); }, Page::Idle, {PillSize::collapsedIdle}},
        {"start", [&] { state.startSession(); }, Page::CollapsedRecording,
         {PillSize::recordingMini, PillSize::recordingMini}},
        {"note grows", [&] { router->noteHeightChanged(); }, Page::CollapsedRecording, {PillSize::recordingMini}},
        {"expand", [&] { router->expandRecordingPill(); }, Page::ExpandedRecording,
         {PillSize::expanded, PillSize::expanded}},
        {"collapse", [&] { router->collapseRecordingPill(); }, Page::CollapsedRecording,
         {PillSize::recordingMini, PillSize::recordingMini}},
        {"stop", [&] { state.stopSession(); }, Page::RenameSheet,
         {PillSize::renameSession, PillSize::renameSession}},
        {"Back", [&] { state.resumeCurrentSession(); }, Page::ExpandedRecording,
         {PillSize::expanded, PillSize::expanded}},
        {"stop from the expanded pill", [&] { state.stopSession(); }, Page::RenameSheet,
         {PillSize::renameSession, PillSize::renameSession}},
        {"Skip or Add", [&] { state.finalizeSession(); }, Page::Idle,
         {PillSize::collapsedIdle, PillSize::collapsedIdle}},
        {"settings button", [&] { state.set(&PillFlags::showSettings, true); }, Page::Settings, {PillSize::settings}},
        {"settings closed", [&] { state.set(&PillFlags::showSettings, false); }, Page::Idle,
         {PillSize::collapsedIdle}},
        {"export button", [&] { state.set(&PillFlags::showExportView, true); }, Page::ExportView,
         {PillSize::exportView, PillSize::exportView}},
        {"export closed", [&] { state.set(&PillFlags::showExportView, false); }, Page::Idle,
         {PillSize::collapsedIdle, PillSize::collapsedIdle}},
    };
    // Starts on onboarding so the first step is leaving it.
    open({.showOnboarding = true});
    for (const Step &step : cycle) {
        step.act();
        // Settling after each step compares that step's reports alone; the label names the failing
        // step.
        EXPECT_EQ(settle(), step.reports) << step.what;
        EXPECT_EQ(router->page(), step.page) << step.what;
    }
}

TEST_F(PillRouterTest, aStopShowsTheSheetOnceAndNeverTheIdlePill)
{
    open({.isRecording = true, .isPillExpanded = true});
    // Drops anything recorded by open, so only the pages shown by the stop are counted.
    pages.clear();
    state.stopSession();
    // Nothing switches before the state has settled.
    EXPECT_EQ(router->page(), Page::ExpandedRecording);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(settle(), QList<PillSize>({PillSize::renameSession, PillSize::renameSession}));
    // A single pageChanged to RenameSheet shows that the Idle state between the flag changes was
    // never shown.
    EXPECT_EQ(pages, QList<Page>({Page::RenameSheet}));

    pages.clear();
    state.resumeCurrentSession();
    EXPECT_EQ(settle(), QList<PillSize>({PillSize::expanded, PillSize::expanded}));
    EXPECT_EQ(pages, QList<Page>({Page::ExpandedRecording}));
}

TEST_F(PillRouterTest, aPageKeepsItsFrameWhateverChangesBehindIt)
{
    // A change report that fits another page than the one shown is dropped; the page that shows
    // once this one leaves reports its own size class.
    struct Case
    {
        const char *what;
        PillFlags shown;
        std::function<void()> change;
        Page page;
        std::function<void()> leave;
        QList<PillSize> afterLeaving;
    };
    const std::vector<Case> cases = {
        {"started behind onboarding, expanded", {.showOnboarding = true},
         [&] {
             // The expanded flag is set before recording, so both intermediate states stay hidden
             // behind onboarding.
             state.set(&PillFlags::isPillExpanded, true);
             state.set(&PillFlags::isRecording, true);
         },
         Page::Onboarding, [&] { router->completeOnboarding(); }, {PillSize::expanded, PillSize::expanded}},
        {"started and stopped behind onboarding", {.showOnboarding = true},
         [&] {
             state.startSession();
             // Settling between start and stop lets each change be handled on its own while
             // onboarding still covers them.
             settle();
             state.stopSession();
         },
         Page::Onboarding, [&] { router->completeOnboarding(); }, {PillSize::renameSession, PillSize::renameSession}},
        {"started behind the settings page", {.showSettings = true}, [&] { state.startSession(); }, Page::Settings,
         [&] { state.set(&PillFlags::showSettings, false); }, {PillSize::recordingMini}},
        {"stopped behind the settings page", {.showSettings = true, .isRecording = true},
         [&] { state.stopSession(); }, Page::Settings, [&] { state.set(&PillFlags::showSettings, false); },
         {PillSize::renameSession}},
        {"started behind the export page", {.showExportView = true}, [&] { state.startSession(); },
         Page::ExportView, [&] { state.set(&PillFlags::showExportView, false); }, {PillSize::recordingMini}},
        {"started behind the end-of-session sheet", {.showRenameSheet = true}, [&] { state.startSession(); },
         Page::RenameSheet, [&] { state.finalizeSession(); }, {PillSize::recordingMini}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // open rewrites all six flags, so each case starts from its own shown flags even though
        // the state is shared.
        open(c.shown);
        c.change();
        // Changes behind the covering page produce no report, and the page stays put.
        EXPECT_EQ(settle(), QList<PillSize>());
        EXPECT_EQ(router->page(), c.page);
        c.leave();
        // Once the covering page leaves, the page now shown reports its own size class.
        EXPECT_EQ(settle(), c.afterLeaving);
    }
}

TEST_F(PillRouterTest, closingSettingsOverExportShowsExportWhichReports)
{
    open({.showSettings = true, .showExportView = true});
    state.set(&PillFlags::showSettings, false);
    // Export uncovered by settings reports once, whereas opening export from idle reports twice in
    // the session cycle.
    EXPECT_EQ(settle(), QList<PillSize>({PillSize::exportView}));
    EXPECT_EQ(router->page(), Page::ExportView);
}

TEST_F(PillRouterTest, expansionAloneReportsNothingOfItsOwn)
{
    open();
    // The flag was false after a default open, so this is a real change, but the page stays Idle
    // and nothing is reported.
    state.set(&PillFlags::isPillExpanded, true); // the expand shortcut while idle, say
    EXPECT_EQ(settle(), QList<PillSize>());
    EXPECT_EQ(router->page(), Page::Idle);
    state.startSession();
    settle();
    // startSession left the pill collapsed, so expanding now switches to the expanded recording
    // page, which reports once.
    state.set(&PillFlags::isPillExpanded, true); // the expand shortcut while recording
    EXPECT_EQ(settle(), QList<PillSize>({PillSize::expanded}));
}
