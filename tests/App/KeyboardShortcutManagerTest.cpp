/*
 * Tests the shortcut manager's key rules against a real panel controller whose application state
 * runs on fakes. A fake global key monitor records what install grabs and lets a test press keys
 * globally, and the harness then runs the main-thread tasks that each press starts. handleKeyEvent
 * takes a KeyEvent and a flag that is true for keys typed inside the application, and it returns
 * whether the key was taken. keyEventFromQt turns Qt key presses into KeyEvents. The fixture
 * creates and installs the manager before each test, so the grabs and both monitors are in place
 * when a test starts.
 */
#include "App/KeyboardShortcutManager.h"

#include "App/FloatingPanel.h"
#include "App/PanelController.h"
#include "Extensions/UserDefaults.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"
#include "support/FakeGlobalKeyMonitor.h"

#include <QKeyEvent>
#include <QMenu>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

// The shortcut rules with the application state on fakes, the real panel controller (offscreen)
// and global key-downs pressed through a fake monitor; key-downs inside the panel are real Qt
// key events.

namespace {

using Modifier = KeyEvent::Modifier;
using Modifiers = KeyEvent::Modifiers;
// Super+Shift is the only modifier set that makes a shortcut; Qt's MetaModifier reads as
// Modifier::command, as the conversion test shows.
const Modifiers superShift = Modifiers(Modifier::command) | Modifier::shift;

// A null QString stands for a key that types nothing and becomes an empty optional, while an empty
// non-null string would still be passed on as characters.
KeyEvent key(Modifiers modifiers, const QString &characters, bool isEscape = false)
{
    return {modifiers, characters.isNull() ? std::nullopt : std::optional<QString>(characters), isEscape};
}

KeyEvent escape(Modifiers modifiers = {})
{
    // The key is marked as Escape through the flag as well as through the character.
    return key(modifiers, QStringLiteral("\x1b"), true);
}

class KeyboardShortcutManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.loadModel();
        // The monitor fake shares its Keys record with the test through global, so grabs, presses
        // and stops can still be read after the manager owns the monitor.
        manager = std::make_unique<KeyboardShortcutManager>(app.state(), &panels,
                                                             std::make_unique<FakeGlobalKeyMonitor>(global));
        // Install grabs the keys and starts both monitors; the first test checks its effects.
        manager->install();
    }

    // A global key-down, then the main-thread tasks it started.
    void pressGlobally(const KeyEvent &event)
    {
        global->press(event);
        // A global press only queues work on the main thread; without settling, the state would
        // not yet have changed when a test checks it.
        app.settle();
    }

    // Runs what the start task left for the clock and the loop, as a start from the idle pill does.
    void settleStart()
    {
        // The start runs as a task of its own, so the test waits for recording before it settles
        // the rest.
        ASSERT_TRUE(app.waitFor([&] { return app->isRecording(); }));
        app.settle();
    }

    AppStateHarness app{{{QStringLiteral("hasCompletedOnboarding"), true}}};
    QQmlEngine engine;
    // The controller is built with a test root view file and a callback that always returns true.
    // Its panel is made only on demand, so panel() stays null until something shows it, as several
    // tests check.
    PanelController panels{app.state(), engine, [] { return true; },
                           QUrl::fromLocalFile(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/TestRootView.qml"))};
    std::shared_ptr<FakeGlobalKeyMonitor::Keys> global = std::make_shared<FakeGlobalKeyMonitor::Keys>();
    std::unique_ptr<KeyboardShortcutManager> manager;
};

} // namespace

TEST_F(KeyboardShortcutManagerTest, InstallGrabsTheFourKeysWithSuperShiftAndWatchesTheApplication)
{
    // The grabbed letters are r, n, s and a, in that order, each with exactly Super+Shift.
    EXPECT_EQ(global->grabbed, (QStringList{"r", "n", "s", "a"}));
    EXPECT_EQ(global->modifiers, superShift);
    EXPECT_TRUE(global->isRunning());
    EXPECT_TRUE(manager->hasGlobalMonitor());
    EXPECT_TRUE(manager->hasLocalMonitor());
}

TEST_F(KeyboardShortcutManagerTest, OnlyExactlySuperShiftWithAKnownLetterIsAShortcut)
{
    struct Case
    {
        const char *name;
        KeyEvent event;
    };
    // Each case differs from a shortcut in one way: an extra modifier, a missing one, another
    // letter, more than one character, no character, or Escape.
    const Case cases[] = {
        {"Caps Lock on", key(superShift | Modifier::capsLock, QStringLiteral("r"))},
        {"Alt as well", key(superShift | Modifier::option, QStringLiteral("r"))},
        {"Ctrl as well", key(superShift | Modifier::control, QStringLiteral("r"))},
        {"keypad", key(superShift | Modifier::numericPad, QStringLiteral("r"))},
        {"Super alone", key(Modifier::command, QStringLiteral("r"))},
        {"Ctrl+Shift", key(Modifiers(Modifier::control) | Modifier::shift, QStringLiteral("r"))},
        {"another letter", key(superShift, QStringLiteral("x"))},
        {"two characters", key(superShift, QStringLiteral("rn"))},
        {"a key that types nothing", key(superShift, QString())},
        {"Escape from another application", escape()},
        {"Escape with Super+Shift", escape(superShift)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(manager->handleKeyEvent(c.event, false));
        // Escape is tried only as a key from another application; inside the application it is
        // taken even with no panel controller, as the last test shows.
        if (!c.event.isEscape) {
            EXPECT_FALSE(manager->handleKeyEvent(c.event, true));
        }
    }
    // Settling afterwards shows that the rejected keys left no task behind that would start a
    // recording or make the panel.
    app.settle();
    EXPECT_FALSE(app->isRecording());
    EXPECT_EQ(panels.panel(), nullptr);
}

TEST_F(KeyboardShortcutManagerTest, SuperShiftRStartsAndStopsAndStartsAgain)
{
    // Idle, panel never made: the panel comes up and an "Untitled" session starts.
    EXPECT_TRUE(manager->handleKeyEvent(key(superShift, QStringLiteral("R")), false));
    EXPECT_FALSE(app->isRecording()) << "the start is a task of its own";
    settleStart();
    ASSERT_NE(panels.panel(), nullptr);
    EXPECT_TRUE(panels.panel()->isVisible());
    // A session started from the shortcut gets "Untitled" as both its title and its topic.
    EXPECT_EQ(app->currentSession()->title, QStringLiteral("Untitled"));
    EXPECT_EQ(app->currentSession()->topic, QStringLiteral("Untitled"));

    // Recording: stop, and the panel goes away with its position kept.
    pressGlobally(key(superShift, QStringLiteral("r")));
    EXPECT_FALSE(app->isRecording());
    EXPECT_FALSE(panels.panel()->isVisible());
    // Stopping stores the panel position in the user defaults under PanelController::positionKey.
    EXPECT_TRUE(userDefaults()->contains(PanelController::positionKey));

    // Again: the panel comes back and a new session records.
    pressGlobally(key(superShift, QStringLiteral("r")));
    settleStart();
    EXPECT_TRUE(panels.panel()->isVisible());
}

TEST_F(KeyboardShortcutManagerTest, ExpandAndScreenshotActOnlyWhileRecordingButAreAlwaysTaken)
{
    // These keys are reported as taken even while idle, but settling shows that nothing happened:
    // no expand, no pending capture and no panel.
    for (const QString &letter : {QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("a")})
        EXPECT_TRUE(manager->handleKeyEvent(key(superShift, letter), true));
    app.settle();
    EXPECT_FALSE(app->isPillExpanded());
    EXPECT_EQ(app.screen->pendingCount(), 0);
    EXPECT_EQ(panels.panel(), nullptr);

    app.startSession();
    pressGlobally(key(superShift, QStringLiteral("n")));
    EXPECT_TRUE(app->isPillExpanded());
    ASSERT_NE(panels.panel(), nullptr);
    EXPECT_TRUE(panels.panel()->isVisible());
    // A second Super+Shift+N leaves the pill expanded, so the key expands rather than toggles.
    pressGlobally(key(superShift, QStringLiteral("n")));
    EXPECT_TRUE(app->isPillExpanded());

    pressGlobally(key(superShift, QStringLiteral("s")));
    pressGlobally(key(superShift, QStringLiteral("A")));
    // Each of s and A adds one pending capture on the fake screen, so two are pending.
    EXPECT_EQ(app.screen->pendingCount(), 2);
}

TEST_F(KeyboardShortcutManagerTest, EscapeInsideThePanelCollapsesAndIsAlwaysSwallowed)
{
    // orderFront makes the panel, so panel() is non-null from here on.
    panels.orderFront();
    FloatingPanel &panel = *panels.panel();
    app.startSession();
    app->setIsPillExpanded(true);

    QKeyEvent escapeKey(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_TRUE(QCoreApplication::sendEvent(&panel, &escapeKey)) << "swallowed before the panel's views";
    EXPECT_FALSE(app->isPillExpanded());
    // Modifiers make no difference: Alt+Escape is taken too, even with nothing left to collapse.
    QKeyEvent altEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier, QStringLiteral("\x1b"));
    EXPECT_TRUE(QCoreApplication::sendEvent(&panel, &altEscape)) << "collapsed already, still swallowed";

    // Other keys reach the panel's views.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(&panel, &letter);
    // The result of sending the letter is not checked; the rules reject the letter, so it is left
    // to the panel's views.
    EXPECT_FALSE(manager->handleKeyEvent(KeyboardShortcutManager::keyEventFromQt(letter), true));

    // A shortcut typed inside the panel is handled there.
    QKeyEvent shortcut(QEvent::KeyPress, Qt::Key_N, Qt::MetaModifier | Qt::ShiftModifier, QStringLiteral("N"));
    // Meta+Shift+N typed into the panel goes through the same rules as the global key and expands
    // the pill again.
    EXPECT_TRUE(QCoreApplication::sendEvent(&panel, &shortcut));
    EXPECT_TRUE(app->isPillExpanded());

    // Once the manager is gone, nothing is swallowed or grabbed any more.
    manager.reset();
    // Destroying the manager stops the global monitor exactly once.
    EXPECT_EQ(global->stops, 1);
    EXPECT_FALSE(global->isRunning());
}

// The tray icon's menu is no page of the panel: Escape closes it, as in any menu, and leaves the
// pill as it is.
TEST_F(KeyboardShortcutManagerTest, EscapeInTheTrayMenuClosesTheMenuAndLeavesThePillAlone)
{
    app.startSession();
    app->setIsPillExpanded(true);
    QMenu menu;
    menu.addAction(QStringLiteral("Stop Session"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    // The key goes to the menu's own window, not to the panel, so the menu closes and the pill
    // stays expanded.
    QTest::keyClick(menu.windowHandle(), Qt::Key_Escape); // delivered as the window system delivers it
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(app->isPillExpanded());
}

TEST_F(KeyboardShortcutManagerTest, QtKeyPressesReadAsTheRulesSeeThem)
{
    struct Case
    {
        Qt::Key code;
        Qt::KeyboardModifiers modifiers;
        Modifiers expectedModifiers;
        std::optional<QString> characters;
        bool isEscape;
    };
    const Case cases[] = {
        {Qt::Key_R, Qt::MetaModifier | Qt::ShiftModifier, superShift, QStringLiteral("r"), false},
        {Qt::Key_A, Qt::AltModifier | Qt::ControlModifier, Modifiers(Modifier::option) | Modifier::control, QStringLiteral("a"), false},
        {Qt::Key_5, Qt::KeypadModifier, Modifier::numericPad, QStringLiteral("5"), false},
        {Qt::Key_Escape, Qt::NoModifier, {}, std::nullopt, true},
        {Qt::Key_F1, Qt::ShiftModifier, Modifier::shift, std::nullopt, false},
    };
    for (const Case &c : cases) {
        // No text is passed to QKeyEvent, so the characters come from the key code: letters in
        // lower case, the keypad 5 as "5", and nothing for Escape or F1.
        const KeyEvent event = KeyboardShortcutManager::keyEventFromQt(QKeyEvent(QEvent::KeyPress, c.code, c.modifiers));
        EXPECT_EQ(event.modifierFlags, c.expectedModifiers) << c.code;
        EXPECT_EQ(event.charactersIgnoringModifiers, c.characters) << c.code;
        EXPECT_EQ(event.isEscape, c.isEscape) << c.code;
    }
}

TEST(KeyboardShortcutManagerWithoutGlobalKeys, TheKeysInsideThePanelStillWork)
{
    AppStateHarness app{{{QStringLiteral("hasCompletedOnboarding"), true}}};
    auto keys = std::make_shared<FakeGlobalKeyMonitor::Keys>();
    // With available set to false, install runs without a global monitor, while the in-application
    // monitor is still set up.
    keys->available = false;
    // A null panel controller means that Escape has nothing to collapse, and the rules must still
    // take it.
    KeyboardShortcutManager manager(app.state(), nullptr, std::make_unique<FakeGlobalKeyMonitor>(keys));
    manager.install();
    EXPECT_FALSE(manager.hasGlobalMonitor());
    EXPECT_TRUE(manager.hasLocalMonitor());
    EXPECT_TRUE(manager.handleKeyEvent(escape(), true)) << "no panel controller: nothing to collapse, still swallowed";
}
