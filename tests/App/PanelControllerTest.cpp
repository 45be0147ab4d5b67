// The panel controller's pages: their sizes, corner radii, limits and the ways between them.
#include "App/PanelControllerFixture.h"

TEST_F(PanelControllerTest, IdlePagesKeepTheTopEdge)
{
    make();
    struct Step
    {
        // Each step is applied to the state the previous one left, so "settings closed" returns to
        // the expanded idle pill (195 x 38) and not to the 68 x 38 one, because the expansion from
        // the first step is still in force.
        const char *action;
        std::function<void(PanelController &)> act;
        QSize size;
        qreal radius;
        bool resizable;
    };
    const Step steps[] = {
        {"expand the idle pill", [](PanelController &c) { c.onToggleExpand(); }, {195, 38}, 10, false},
        {"settings", [](PanelController &c) { c.onShowSettings(); }, {380, 565}, 14, true},
        {"settings closed, expanded idle", [](PanelController &c) { c.onHideSettings(); }, {195, 38}, 10, false},
        {"export", [](PanelController &c) { c.onShowExport(); }, {380, 500}, 14, true},
        {"export closed", [](PanelController &c) { c.onHideExport(); }, {195, 38}, 10, false},
        {"collapse the idle pill", [](PanelController &c) { c.onToggleExpand(); }, {68, 38}, 10, false},
        {"rename sheet", [](PanelController &c) { c.onResize(int(PillSize::renameSession)); }, {380, 290}, 14, false},
        {"onboarding", [](PanelController &c) { c.onResize(int(PillSize::onboarding)); }, {380, 480}, 14, false},
        {"idle pill reported", [](PanelController &c) { c.onResize(int(PillSize::collapsedIdle)); }, {68, 38}, 10, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.action);
        step.act(*controller);
        // The origin never moves: 366 is (800 - 68) / 2, the idle pill centred on the 800-wide
        // screen, and 60 is its distance below the top. Larger pages grow to the right and
        // downwards from that corner, e.g. settings spans x 366 to 746 and y 60 to 625, which
        // still fits.
        EXPECT_EQ(frame(), QRect(QPoint(366, 60), step.size));
        EXPECT_EQ(radius(), step.radius);
        EXPECT_EQ(panel().isResizable(), step.resizable);
    }
    // The second toggle in the steps collapsed the pill and both pages were hidden again, so every
    // flag in the state is back to false.
    EXPECT_FALSE(app->state().isPillExpanded());
    EXPECT_FALSE(app->state().showSettings());
    EXPECT_FALSE(app->state().showExportView());
}

TEST_F(PanelControllerTest, SettingsAndExportFixTheWidthWhileTheExpandedPageResizesFreely)
{
    make();
    controller->onShowSettings();
    EXPECT_TRUE(app->state().showSettings());
    // Settings and export can only be resized vertically, between 300 and 900 high, while the
    // width stays at 380.
    EXPECT_EQ(panel().minimumSize(), QSize(380, 300));
    EXPECT_EQ(panel().maximumSize(), QSize(380, 900));
    controller->onHideSettings();
    controller->onShowExport();
    EXPECT_TRUE(app->state().showExportView());
    EXPECT_EQ(panel().minimumSize(), QSize(380, 300));
    controller->onResize(int(PillSize::expanded));
    EXPECT_EQ(panel().minimumSize(), QSize(320, 300));
    EXPECT_EQ(panel().maximumSize(), QSize(600, 900));

    // A request for the size the panel has changes only the limits.
    panel().setResizable(false, std::nullopt, LayoutMode::horizontal);
    const QRect before = frame();
    controller->onResize(int(PillSize::expanded));
    EXPECT_EQ(frame(), before);
    EXPECT_TRUE(panel().isResizable());
    EXPECT_EQ(panel().minimumSize(), QSize(320, 300));
}

TEST_F(PanelControllerTest, RecordingPagesAndTheirWayBack)
{
    make();
    startRecording();
    controller->onResize(int(PillSize::recordingMini));
    EXPECT_EQ(frame(), QRect(366, 60, 216, 38));

    // Expanded while recording: the transcript page, then settings and back to it.
    controller->onToggleExpand();
    EXPECT_TRUE(app->state().isPillExpanded());
    // The transcript page opens at the pill's origin, not centred, and takes the page radius of 14
    // instead of the pill's 10.
    EXPECT_EQ(frame(), QRect(366, 60, 380, 440));
    EXPECT_EQ(radius(), 14);
    EXPECT_TRUE(panel().isResizable());
    controller->onShowSettings();
    EXPECT_EQ(frame().size(), QSize(380, 565));
    controller->onHideSettings();
    EXPECT_EQ(frame().size(), QSize(380, 440));
    EXPECT_EQ(radius(), 14);

    // Escape collapses to the recording pill; settings opened from there close back to it.
    controller->collapse();
    EXPECT_FALSE(app->state().isPillExpanded());
    EXPECT_EQ(frame().size(), QSize(216, 38));
    EXPECT_EQ(radius(), 10);
    // Collapsing again while already collapsed leaves the recording pill at its 216 x 38 size.
    controller->collapse();
    EXPECT_EQ(frame().size(), QSize(216, 38));
    controller->onShowSettings();
    controller->onHideSettings();
    // Settings opened from the collapsed recording pill close back to that pill at the same
    // origin, without resizing.
    EXPECT_EQ(frame(), QRect(366, 60, 216, 38));
    EXPECT_EQ(radius(), 10);
    EXPECT_FALSE(panel().isResizable());
}

TEST_F(PanelControllerTest, VerticalLayoutChangesOnlyThePillsAndTheExpandedPage)
{
    make(onboardedWith(QStringLiteral("layoutMode"), QStringLiteral("vertical")));
    startRecording();
    controller->onResize(int(PillSize::recordingMini));
    // In the vertical layout the recording pill is 38 x 159 and the expanded page is 500 x 360.
    // Every other page in the loop keeps its horizontal size, and only the idle pills swap their
    // width and height.
    EXPECT_EQ(frame().size(), QSize(38, 159));
    controller->onResize(int(PillSize::expanded));
    EXPECT_EQ(frame().size(), QSize(500, 360));
    for (auto [size, expected] : {std::pair{PillSize::settings, QSize(380, 565)}, std::pair{PillSize::exportView, QSize(380, 500)},
                                  std::pair{PillSize::renameSession, QSize(380, 290)}, std::pair{PillSize::onboarding, QSize(380, 480)},
                                  std::pair{PillSize::expandedIdle, QSize(38, 195)}, std::pair{PillSize::collapsedIdle, QSize(38, 68)}}) {
        controller->onResize(int(size));
        // The int value of the size class is streamed into the failure message so a failing
        // iteration can be identified.
        EXPECT_EQ(frame().size(), expected) << int(size);
    }
}

TEST_F(PanelControllerTest, TheExpandedPageTakesTheLimitsOfItsLayoutOnEveryWayToIt)
{
    struct Case
    {
        LayoutMode layout;
        QSize size;
        QSize minimum;
        QSize maximum;
    };
    const Case cases[] = {
        {LayoutMode::horizontal, {380, 440}, {320, 300}, {600, 900}},
        {LayoutMode::vertical, {500, 360}, {360, 300}, {700, 500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.layout).toStdString());
        make(onboardedWith(QStringLiteral("layoutMode"), rawValue(c.layout)));
        startRecording();
        // The same checks run after each of the three routes into the expanded page, so a route
        // that sets the size but not the limits, or the reverse, fails under its own label.
        const auto expectExpandedPage = [&](const char *way) {
            EXPECT_EQ(frame().size(), c.size) << way;
            EXPECT_TRUE(panel().isResizable()) << way;
            EXPECT_EQ(panel().minimumSize(), c.minimum) << way;
            EXPECT_EQ(panel().maximumSize(), c.maximum) << way;
        };
        controller->onResize(int(PillSize::recordingMini));
        controller->onToggleExpand();
        expectExpandedPage("expanded from the recording pill");
        controller->onShowSettings();
        controller->onHideSettings();
        expectExpandedPage("back from settings");
        // The root view reports the export page and then the expanded page through onResize,
        // without going through the toggle or settings actions.
        controller->onResize(int(PillSize::exportView));
        controller->onResize(int(PillSize::expanded));
        expectExpandedPage("reported by the root view");
    }

    // The layout changed on the settings page: the expanded page comes back in the new one.
    make();
    startRecording();
    controller->onToggleExpand();
    controller->onShowSettings();
    // The layout is switched while settings are showing, so hiding settings must rebuild the
    // expanded page from the current layout rather than a remembered size: 500 x 360 with the
    // vertical limits.
    app->state().setLayoutMode(LayoutMode::vertical);
    controller->onHideSettings();
    EXPECT_EQ(frame().size(), QSize(500, 360));
    EXPECT_EQ(panel().minimumSize(), QSize(360, 300));
    EXPECT_EQ(panel().maximumSize(), QSize(700, 500));
}

TEST_F(PanelControllerTest, NoteInputFollowsTheMeasuredRootViewTwoTurnsLater)
{
    make();
    startRecording();
    controller->onResize(int(PillSize::recordingMini));
    QQuickItem *root = controller->hostingView();

    QMetaObject::invokeMethod(root, "inputModeChanged", Q_ARG(bool, true));
    EXPECT_TRUE(controller->isInInputMode());
    // Opening note input fixes a 280 x 76 frame at once, before anything has been measured.
    EXPECT_EQ(frame(), QRect(366, 60, 280, 76));
    EXPECT_EQ(radius(), 14);

    // The note grows: the root view reports, and the panel takes its fitting size once it laid out.
    setFittingSize(root, 280, 120);
    controller->onResize(int(PillSize::recordingMini));
    // The report does not apply the new fitting size straight away. The measurement waits until
    // the root view has laid out, so the frame is still 280 x 76 here.
    EXPECT_EQ(frame().size(), QSize(280, 76)) << "measured only after the root view laid out";
    // The event loop is polled until the measured 280 x 120 arrives. Only the size changes, and y
    // stays at 60.
    ASSERT_TRUE(processEventsUntil([&] { return frame().size() == QSize(280, 120); }));
    EXPECT_EQ(frame().y(), 60);
    EXPECT_EQ(radius(), 10) << "a pill size's report takes the pill radius";

    // Never narrower than 60 or lower than 38.
    setFittingSize(root, 10, 10);
    controller->onResize(int(PillSize::recordingMini));
    // A 10 x 10 fitting size is raised to the 60 x 38 floor.
    ASSERT_TRUE(processEventsUntil([&] { return frame().size() == QSize(60, 38); }));

    // Input ends: the recording pill with its own size and radius.
    QMetaObject::invokeMethod(root, "inputModeChanged", Q_ARG(bool, false));
    EXPECT_EQ(radius(), 10);
    EXPECT_FALSE(controller->isInInputMode());
    // Closing input drops the measured size and returns to the recording pill's fixed 216 x 38.
    EXPECT_EQ(frame().size(), QSize(216, 38));
}

TEST_F(PanelControllerTest, AnotherPagesReportEndsNoteInputAndTheMeasurementUnderWay)
{
    make();
    startRecording();
    controller->onResize(int(PillSize::recordingMini));
    QQuickItem *root = controller->hostingView();
    QMetaObject::invokeMethod(root, "inputModeChanged", Q_ARG(bool, true));
    setFittingSize(root, 280, 120);
    controller->onResize(int(PillSize::recordingMini)); // measured two turns later

    // The expand shortcut replaces the pill first; the pill says nothing of its input then.
    app->state().setIsPillExpanded(true);
    // The expanded report arrives while a pill measurement is still queued. It must both end input
    // mode and cancel that measurement.
    controller->onResize(int(PillSize::expanded));
    EXPECT_FALSE(controller->isInInputMode());
    // Two rounds of posted events give the queued measurement every chance to run. The 380 x 440
    // that follows shows it was dropped instead of overwriting the expanded page.
    for (int turn = 0; turn < 2; ++turn)
        ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(frame().size(), QSize(380, 440)) << "the pill's measurement is not the expanded page's";

    // The pill comes back with its input closed, in its own frame.
    setFittingSize(root, 205, 38);
    app->state().setIsPillExpanded(false);
    controller->onResize(int(PillSize::recordingMini));
    for (int turn = 0; turn < 2; ++turn)
        ASSERT_TRUE(processPostedEvents());
    EXPECT_EQ(frame().size(), QSize(216, 38));
    EXPECT_EQ(radius(), 10);
}

TEST_F(PanelControllerTest, TheRootViewsSignalsAreTheControllersActions)
{
    make();
    QQuickItem *root = controller->hostingView();
    // The root view is resized together with the panel, here at the idle 68 x 38 and after
    // settings at 380 x 565.
    EXPECT_EQ(root->size(), QSizeF(68, 38)) << "the root view fills the panel";
    EXPECT_EQ(root->property("appState").value<QObject *>(), &app->state());

    QMetaObject::invokeMethod(root, "showSettings");
    EXPECT_TRUE(app->state().showSettings());
    EXPECT_EQ(frame().size(), QSize(380, 565));
    EXPECT_EQ(root->size(), QSizeF(380, 565));
    QMetaObject::invokeMethod(root, "hideSettings");
    QMetaObject::invokeMethod(root, "toggleExpand");
    EXPECT_TRUE(app->state().isPillExpanded());
    QMetaObject::invokeMethod(root, "showExport");
    EXPECT_TRUE(app->state().showExportView());
    QMetaObject::invokeMethod(root, "hideExport");
    EXPECT_FALSE(app->state().showExportView());
    // Export was hidden while the pill was expanded by the toggle, so the frame returns to the
    // expanded idle pill's 195 x 38.
    EXPECT_EQ(frame().size(), QSize(195, 38));
    QMetaObject::invokeMethod(root, "resize", Q_ARG(int, int(PillSize::renameSession)));
    EXPECT_EQ(frame().size(), QSize(380, 290));
    // A size class that does not exist changes nothing.
    QMetaObject::invokeMethod(root, "resize", Q_ARG(int, 8));
    EXPECT_EQ(frame().size(), QSize(380, 290));
}

TEST_F(PanelControllerTest, ThePanelFollowsTheThemeWithinAPoll)
{
    make();
    EXPECT_TRUE(panel().isDark());
    // The theme callback reads the fixture's dark field through its [this] capture, so flipping
    // the field is what the controller's poll sees. The panel catches up within a few event-loop
    // turns, not at once.
    dark = false;
    EXPECT_TRUE(processEventsUntil([&] { return !panel().isDark(); }));
    dark = true;
    EXPECT_TRUE(processEventsUntil([&] { return panel().isDark(); }));

    // A new panel starts in the theme of the moment and is followed from then on.
    dark = false;
    // A new panel replaces the old one, so panel() now refers to it. It takes the current light
    // theme immediately and is then polled like the first one.
    controller->createPanel();
    EXPECT_FALSE(panel().isDark());
    dark = true;
    EXPECT_TRUE(processEventsUntil([&] { return panel().isDark(); }));
}
