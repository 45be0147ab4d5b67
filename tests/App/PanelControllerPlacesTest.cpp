// Where the panel controller puts the pill and its pages: the first and later launches, the place
// stored at hiding, and the screen's edges and corners.
#include "App/PanelControllerFixture.h"

TEST_F(PanelControllerTest, FirstLaunchWithOnboardingCentresTheOnboardingPage)
{
    make({});
    ASSERT_TRUE(app->state().showOnboarding());
    EXPECT_EQ(frame(), QRect(210, 160, 380, 480));
    EXPECT_EQ(radius(), 14);
    EXPECT_FALSE(panel().isVisible()) << "creating does not show";
}

TEST_F(PanelControllerTest, LaterLaunchesShowThePillBelowTheTopOfTheScreenOrWhereItWasLeft)
{
    struct Case
    {
        const char *name;
        QVariantMap settings;
        QRect expected;
    };
    const Case cases[] = {
        {"no saved position", onboarded, QRect(366, 60, 68, 38)},
        {"vertical layout", onboardedWith(QStringLiteral("layoutMode"), QStringLiteral("vertical")), QRect(381, 60, 38, 68)},
        {"saved position", onboardedWith(QStringLiteral("panelPosition"), position(10, 20)), QRect(10, 742, 68, 38)},
        {"saved on a screen that is gone", onboardedWith(QStringLiteral("panelPosition"), position(5000, 20)),
         QRect(366, 60, 68, 38)},
        {"saved position that is no map", onboardedWith(QStringLiteral("panelPosition"), QStringLiteral("10,20")),
         QRect(366, 60, 68, 38)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(c.settings);
        EXPECT_EQ(frame(), c.expected);
        EXPECT_EQ(radius(), 10);
    }
}

TEST_F(PanelControllerTest, HidingStoresThePositionThatTheNextPanelTakes)
{
    make();
    controller->orderFront();
    EXPECT_TRUE(panel().isVisible());
    panel().setPosition(100, 200);
    controller->hidePanel();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(userDefaults()->value(PanelController::positionKey).toMap(), position(100, 562));

    // Showing again is the same panel where it was; a new launch puts the pill there too.
    controller->orderFront();
    EXPECT_EQ(frame(), QRect(100, 200, 68, 38));
    panel().setPosition(300, 300);
    controller.reset();
    EXPECT_EQ(userDefaults()->value(PanelController::positionKey).toMap(), position(100, 562))
        << "only hiding stores the position, moving and quitting do not";
    controller = std::make_unique<PanelController>(app->state(), engine, [] { return true; },
                                                   QUrl::fromLocalFile(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/TestRootView.qml")));
    controller->createPanel();
    EXPECT_EQ(frame(), QRect(100, 200, 68, 38));

    // The root view's close button hides as well.
    controller->orderFront();
    QMetaObject::invokeMethod(controller->hostingView(), "close");
    EXPECT_FALSE(panel().isVisible());
}

// Hidden whatever form or page shows (the stop shortcut hides the panel), the panel stores the
// origin of the collapsed pill at the pill's place: the next start puts the idle pill back where it
// was put, as near as the screen allows, in both layouts.
TEST_F(PanelControllerTest, HidingFromAnyFormStoresTheIdlePillsPlaceForTheNextStart)
{
    struct Shown
    {
        const char *name;
        std::function<void()> show;
    };
    const auto recordingPill = [this] {
        startRecording();
        controller->onResize(int(PillSize::recordingMini));
    };
    const Shown shown[] = {
        {"the recording pill", recordingPill},
        {"the expanded page",
         [&] {
             recordingPill();
             controller->onToggleExpand();
         }},
        {"the note input",
         [&] {
             recordingPill();
             QMetaObject::invokeMethod(controller->hostingView(), "inputModeChanged", Q_ARG(bool, true));
         }},
    };
    struct Case
    {
        const char *name;
        LayoutMode layout;
        QPoint pill; // where the idle pill was dragged
        QVariantMap stored;
        QRect next;
    };
    // The 800 x 800 screen; the idle pill is 68 x 38, in the vertical layout 38 x 68.
    const Case cases[] = {
        {"horizontal", LayoutMode::horizontal, {100, 200}, position(100, 562), {100, 200, 68, 38}},
        {"vertical", LayoutMode::vertical, {100, 200}, position(100, 532), {100, 200, 38, 68}},
        {"horizontal, partly past the left edge", LayoutMode::horizontal, {-20, 300}, position(0, 462), {0, 300, 68, 38}},
        {"vertical, partly past the left edge", LayoutMode::vertical, {-20, 300}, position(0, 432), {0, 300, 38, 68}},
        {"horizontal, 28 past the right edge", LayoutMode::horizontal, {760, 300}, position(732, 462), {732, 300, 68, 38}},
        {"vertical, 28 past the bottom edge", LayoutMode::vertical, {300, 760}, position(300, 0), {300, 732, 38, 68}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Shown &form : shown) {
            SCOPED_TRACE(form.name);
            make(onboardedWith(QStringLiteral("layoutMode"), rawValue(c.layout)));
            panel().setPosition(c.pill);
            form.show();
            controller->hidePanel();
            EXPECT_EQ(userDefaults()->value(PanelController::positionKey).toMap(), c.stored);

            // The next start's panel.
            controller = std::make_unique<PanelController>(
                app->state(), engine, [] { return true; },
                QUrl::fromLocalFile(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/TestRootView.qml")));
            controller->createPanel();
            EXPECT_EQ(frame(), c.next);
        }
    }
}

TEST_F(PanelControllerTest, EveryFormAndPageNearAnEdgeLiesOnTheScreenAndThePillComesBackToItsPlace)
{
    // Every page and the pill's wider forms, shown from the idle pill and left again by the root
    // view's actions, the tray or a shortcut; their sizes in the horizontal and the vertical layout.
    struct Form
    {
        const char *name;
        std::function<void()> show;
        std::function<void()> leave;
        QSize horizontal;
        QSize vertical;
    };
    const auto report = [this](PillSize size) { return [this, size] { controller->onResize(int(size)); }; };
    const auto noteInput = [this](bool open) {
        return [this, open] {
            QMetaObject::invokeMethod(controller->hostingView(), "inputModeChanged", Q_ARG(bool, open));
        };
    };
    const Form forms[] = {
        {"settings", [this] { controller->onShowSettings(); }, [this] { controller->onHideSettings(); }, {380, 565},
         {380, 565}},
        {"export", [this] { controller->onShowExport(); }, [this] { controller->onHideExport(); }, {380, 500}, {380, 500}},
        {"expanded", report(PillSize::expanded), report(PillSize::collapsedIdle), {380, 440}, {500, 360}},
        {"rename sheet", report(PillSize::renameSession), report(PillSize::collapsedIdle), {380, 290}, {380, 290}},
        {"onboarding", report(PillSize::onboarding), report(PillSize::collapsedIdle), {380, 480}, {380, 480}},
        {"note input", noteInput(true), noteInput(false), {280, 76}, {280, 76}},
        {"expanded idle pill", [this] { controller->onToggleExpand(); }, [this] { controller->onToggleExpand(); },
         {195, 38}, {38, 195}},
        {"recording pill",
         [this] {
             startRecording();
             controller->onResize(int(PillSize::recordingMini));
         },
         [this] {
             app->state().stopSession();
             app->state().finalizeSession();
             controller->onResize(int(PillSize::collapsedIdle));
         },
         {216, 38}, {38, 159}},
    };
    struct Case
    {
        const char *name;
        LayoutMode layout;
        QPoint pill;                                 // where the idle pill was dragged
        std::array<QPoint, std::size(forms)> shown; // each form's top-left corner, in the order above
        QPoint back;                                 // the idle pill's, once each form has left
    };
    // The 800 x 800 screen; the idle pill is 68 x 38, in the vertical layout 38 x 68. Each form lies
    // wholly on the screen, moved in just enough, and the idle pill comes back to its place, as near
    // as the screen allows.
    const LayoutMode horizontal = LayoutMode::horizontal;
    const LayoutMode vertical = LayoutMode::vertical;
    const Case cases[] = {
        {"near the right edge", horizontal, {700, 100},
         {{{420, 100}, {420, 100}, {420, 100}, {420, 100}, {420, 100}, {520, 100}, {605, 100}, {584, 100}}}, {700, 100}},
        {"near the bottom edge", horizontal, {100, 740},
         {{{100, 235}, {100, 300}, {100, 360}, {100, 510}, {100, 320}, {100, 724}, {100, 740}, {100, 740}}}, {100, 740}},
        {"near the lower right corner", horizontal, {730, 760},
         {{{420, 235}, {420, 300}, {420, 360}, {420, 510}, {420, 320}, {520, 724}, {605, 760}, {584, 760}}}, {730, 760}},
        {"in the top left corner", horizontal, {0, 0},
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, {0, 0}},
        {"partly past the top edge", horizontal, {320, -20},
         {{{320, 0}, {320, 0}, {320, 0}, {320, 0}, {320, 0}, {320, 0}, {320, 0}, {320, 0}}}, {320, 0}},
        {"partly past the left edge", horizontal, {-30, 200},
         {{{0, 200}, {0, 200}, {0, 200}, {0, 200}, {0, 200}, {0, 200}, {0, 200}, {0, 200}}}, {0, 200}},
        {"partly past the top edge near the right edge", horizontal, {700, -20},
         {{{420, 0}, {420, 0}, {420, 0}, {420, 0}, {420, 0}, {520, 0}, {605, 0}, {584, 0}}}, {700, 0}},
        // One point past each edge and each corner.
        {"1 past the top left corner", horizontal, {-1, -1},
         {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, {0, 0}},
        {"1 past the top edge", horizontal, {366, -1},
         {{{366, 0}, {366, 0}, {366, 0}, {366, 0}, {366, 0}, {366, 0}, {366, 0}, {366, 0}}}, {366, 0}},
        {"1 past the top right corner", horizontal, {733, -1},
         {{{420, 0}, {420, 0}, {420, 0}, {420, 0}, {420, 0}, {520, 0}, {605, 0}, {584, 0}}}, {732, 0}},
        {"1 past the right edge", horizontal, {733, 400},
         {{{420, 235}, {420, 300}, {420, 360}, {420, 400}, {420, 320}, {520, 400}, {605, 400}, {584, 400}}}, {732, 400}},
        {"1 past the lower right corner", horizontal, {733, 763},
         {{{420, 235}, {420, 300}, {420, 360}, {420, 510}, {420, 320}, {520, 724}, {605, 762}, {584, 762}}}, {732, 762}},
        {"1 past the bottom edge", horizontal, {366, 763},
         {{{366, 235}, {366, 300}, {366, 360}, {366, 510}, {366, 320}, {366, 724}, {366, 762}, {366, 762}}}, {366, 762}},
        {"1 past the lower left corner", horizontal, {-1, 763},
         {{{0, 235}, {0, 300}, {0, 360}, {0, 510}, {0, 320}, {0, 724}, {0, 762}, {0, 762}}}, {0, 762}},
        {"1 past the left edge", horizontal, {-1, 400},
         {{{0, 235}, {0, 300}, {0, 360}, {0, 400}, {0, 320}, {0, 400}, {0, 400}, {0, 400}}}, {0, 400}},
        {"vertical, 1 past the lower left corner", vertical, {-1, 733},
         {{{0, 235}, {0, 300}, {0, 440}, {0, 510}, {0, 320}, {0, 724}, {0, 605}, {0, 641}}}, {0, 732}},
        {"vertical, 1 past the top right corner", vertical, {763, -1},
         {{{420, 0}, {420, 0}, {300, 0}, {420, 0}, {420, 0}, {520, 0}, {762, 0}, {762, 0}}}, {762, 0}},
        {"vertical, 1 past the right edge", vertical, {763, 400},
         {{{420, 235}, {420, 300}, {300, 400}, {420, 400}, {420, 320}, {520, 400}, {762, 400}, {762, 400}}}, {762, 400}},
        {"vertical, 1 past the bottom edge", vertical, {400, 733},
         {{{400, 235}, {400, 300}, {300, 440}, {400, 510}, {400, 320}, {400, 724}, {400, 605}, {400, 641}}}, {400, 732}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(onboardedWith(QStringLiteral("layoutMode"), rawValue(c.layout)));
        const QSize idle = c.layout == vertical ? QSize(38, 68) : QSize(68, 38);
        panel().setPosition(c.pill); // dragged there
        for (std::size_t form = 0; form < std::size(forms); ++form) {
            SCOPED_TRACE(forms[form].name);
            forms[form].show();
            EXPECT_EQ(frame(), QRect(c.shown[form], c.layout == vertical ? forms[form].vertical : forms[form].horizontal));
            forms[form].leave();
            EXPECT_EQ(frame(), QRect(c.back, idle));
        }
    }

    // A page moved in and then dragged elsewhere: where it was left is the pill's place now.
    make();
    panel().setPosition(730, 760);
    controller->onShowSettings();
    panel().setPosition(300, 150);
    controller->onHideSettings();
    EXPECT_EQ(frame(), QRect(300, 150, 68, 38));

    // A page moved in and made smaller by its lower or right edge has not been moved: the pill
    // comes back to its own place.
    for (const QSize &resized : {QSize(380, 465), QSize(380, 300)}) {
        SCOPED_TRACE(resized.height());
        panel().setPosition(730, 760);
        controller->onShowSettings();
        ASSERT_EQ(frame(), QRect(420, 235, 380, 565));
        panel().resize(resized); // by the user, its lower edge dragged up
        controller->onHideSettings();
        EXPECT_EQ(frame(), QRect(730, 760, 68, 38));
    }
}

// A page dragged by its body partly off the screen and then left: the pill comes back where the
// page's move put it, moved onto the screen.
TEST_F(PanelControllerTest, APageDraggedPastTheTopOrLeftEdgeLeavesThePillOnTheScreen)
{
    struct Case
    {
        const char *name;
        LayoutMode layout;
        bool recording;
        QPoint dragged; // where the page was dragged to
        QRect pill;
    };
    const Case cases[] = {
        {"settings past the left edge, closed", LayoutMode::horizontal, false, {-100, 0}, {0, 0, 68, 38}},
        {"settings past the top edge, closed", LayoutMode::horizontal, false, {200, -100}, {200, 0, 68, 38}},
        {"the expanded page past the top edge, Escape", LayoutMode::horizontal, true, {200, -60}, {200, 0, 216, 38}},
        {"the expanded page past the left edge, Escape", LayoutMode::horizontal, true, {-160, 100}, {0, 100, 216, 38}},
        {"vertical: settings past the top left corner, closed", LayoutMode::vertical, false, {-100, -100},
         {0, 0, 38, 68}},
        {"vertical: the expanded page past the top edge, Escape", LayoutMode::vertical, true, {200, -60},
         {200, 0, 38, 159}},
        {"vertical: the expanded page past the left edge, Escape", LayoutMode::vertical, true, {-160, 100},
         {0, 100, 38, 159}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make(onboardedWith(QStringLiteral("layoutMode"), rawValue(c.layout)));
        if (c.recording) {
            startRecording();
            controller->onResize(int(PillSize::recordingMini));
            controller->onToggleExpand();
        } else {
            controller->onShowSettings();
        }
        panel().setPosition(c.dragged);
        if (c.recording)
            controller->collapse();
        else
            controller->onHideSettings();
        EXPECT_EQ(frame(), c.pill);
    }
}
