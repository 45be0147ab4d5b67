#include "Platform/X11/XcbGlobalKeyMonitor.h"

#include "support/DesktopTools.h"
#include "support/EventLoop.h"
#include "support/KeyEvents.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRasterWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

using Modifier = KeyEvent::Modifier;
const KeyEvent::Modifiers superShift = KeyEvent::Modifiers(Modifier::command) | Modifier::shift;

// The window of the application in front: it records the keys that reach it, modifier keys aside.
class FrontWindow : public QRasterWindow
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        static const QList<int> modifierKeys{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta,
                                             Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_CapsLock, Qt::Key_NumLock};
        if (!modifierKeys.contains(event->key()))
            keys.append(event->key());
    }
};

// Counts the X server's presses of one key as they reach the application, before any other filter
// sees them (a filter installed later runs first): the keyboard's auto-repeat included.
class ServerKeyPresses : public QAbstractNativeEventFilter
{
public:
    explicit ServerKeyPresses(xcb_keysym_t keysym)
    {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(x11->connection());
        if (xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, keysym)) {
            m_keycode = keycodes[0];
            free(keycodes);
        }
        xcb_key_symbols_free(symbols);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ServerKeyPresses() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    int count = 0;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t *>(event)->detail == m_keycode)
            ++count;
        return false;
    }

private:
    xcb_keycode_t m_keycode = 0;
};

class XcbGlobalKeyMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        front.setGeometry(50, 50, 200, 100);
        front.show();
        front.requestActivate();
        ASSERT_TRUE(processEventsUntil([this] { return QGuiApplication::focusWindow() == &front; }));
    }

    void startMonitor(QStringList keys = {QStringLiteral("r"), QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("a")})
    {
        QList<GlobalKeyMonitor::Shortcut> shortcuts;
        for (const QString &key : keys)
            shortcuts.append({QStringLiteral("key-") + key, key, QString()});
        ASSERT_TRUE(
            monitor.start(shortcuts, superShift, [this](const KeyEvent &event) { received.append(event); }));
    }

    // The characters the monitor received, in order.
    QStringList receivedKeys() const { return charactersOf(received); }

    // Sends keys, then a marker shortcut, and waits for the marker: whatever the keys did has
    // happened by then, since the X server keeps the order of events.
    void pressThenMark(const QStringList &keys)
    {
        for (const QString &key : keys)
            ASSERT_TRUE(xdotool({QStringLiteral("key"), key}));
        const qsizetype before = received.size();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+s")}));
        ASSERT_TRUE(processEventsUntil([&] { return received.size() > before && receivedKeys().last() == QLatin1String("s"); }));
    }

    FrontWindow front;
    XcbGlobalKeyMonitor monitor;
    QList<KeyEvent> received;
};

} // namespace

TEST_F(XcbGlobalKeyMonitorTest, ShortcutReachesTheMonitorAndNotTheWindowInFront)
{
    startMonitor();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+r")}));
    ASSERT_TRUE(processEventsUntil([this] { return !received.isEmpty(); }));
    EXPECT_EQ(received.first().modifierFlags, superShift);
    EXPECT_EQ(received.first().charactersIgnoringModifiers, QStringLiteral("r"));
    EXPECT_FALSE(received.first().isEscape);

    pressThenMark({QStringLiteral("super+shift+n"), QStringLiteral("super+shift+a")});
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "n", "a", "s"}));
    EXPECT_TRUE(front.keys.isEmpty());
}

TEST_F(XcbGlobalKeyMonitorTest, OtherModifiersAndOtherKeysPassToTheWindowInFront)
{
    startMonitor();
    // Caps Lock on: the shortcut is not one; Alt held as well: not one either; an unlisted letter.
    pressThenMark({QStringLiteral("Caps_Lock"), QStringLiteral("super+shift+r"), QStringLiteral("Caps_Lock"),
                   QStringLiteral("super+shift+alt+r"), QStringLiteral("super+shift+x"), QStringLiteral("ctrl+shift+r")});
    EXPECT_EQ(receivedKeys(), QStringList{"s"});
    EXPECT_EQ(front.keys.count(Qt::Key_R), 3);
    EXPECT_EQ(front.keys.count(Qt::Key_X), 1);
}

TEST_F(XcbGlobalKeyMonitorTest, NumLockDoesNotMatter)
{
    startMonitor();
    pressThenMark({QStringLiteral("Num_Lock"), QStringLiteral("super+shift+n")});
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
    EXPECT_EQ(receivedKeys(), (QStringList{"n", "s"}));
    EXPECT_EQ(received.first().modifierFlags, superShift);
}

TEST_F(XcbGlobalKeyMonitorTest, StopReleasesTheKeys)
{
    startMonitor({QStringLiteral("r"), QStringLiteral("s")});
    pressThenMark({QStringLiteral("super+shift+r")});
    monitor.stop();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+r")}));
    ASSERT_TRUE(processEventsUntil([this] { return front.keys.contains(Qt::Key_R); }));
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "s"}));
}

TEST_F(XcbGlobalKeyMonitorTest, KeyHeldByAnotherProgramStaysThereAndTheOthersWork)
{
    // Another program grabs Super+Shift+A first, on a connection of its own.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, XK_a);
    ASSERT_NE(keycodes, nullptr);
    const uint16_t superShiftMask = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT;
    ASSERT_EQ(xcb_request_check(other, xcb_grab_key_checked(other, 0, screen->root, superShiftMask, keycodes[0],
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
              nullptr);
    free(keycodes);
    xcb_key_symbols_free(symbols);

    QStringList warnings;
    static QStringList *sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        sink->append(text);
    });
    startMonitor();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.contains(QStringLiteral("Global shortcut Super+Shift+A is held by another program; it stays with that program")))
        << warnings.join(QLatin1Char('\n')).toStdString();

    pressThenMark({QStringLiteral("super+shift+a"), QStringLiteral("super+shift+r")});
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "s"}));
    xcb_disconnect(other);
}

// A shortcut held down acts once, however long the keyboard repeats it; pressed again, it acts again.
TEST_F(XcbGlobalKeyMonitorTest, AHeldShortcutActsOnce)
{
    startMonitor();
    ServerKeyPresses presses(XK_r);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("super+shift+r")}));
    // Held past the repeat delay: the server has sent the key again and again.
    const bool repeated = processEventsUntil([&] { return presses.count >= 5; });
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("super+shift+r")}));
    ASSERT_TRUE(repeated) << "the X server did not repeat the held key (" << presses.count << " presses)";
    pressThenMark({QStringLiteral("super+shift+r")});
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "r", "s"}));
    EXPECT_TRUE(front.keys.isEmpty()) << "the repeats do not reach the application in front either";
}
