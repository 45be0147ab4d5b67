#pragma once

#include "Platform/GlobalKeyMonitor.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

// Global shortcuts on X11 (or XWayland): passive key grabs on every root window of Qt's own xcb
// connection, read back through a native event filter on the main thread. Each key is grabbed
// with the asked modifiers alone and with Num Lock added, never with Caps Lock, so a shortcut typed
// with Caps Lock on reaches the application in front instead. The grabs follow changes of the
// keyboard mapping. A key held down acts once: the X server repeats it as a release and a press
// with the same time (or, for a client that turned on XKB's detectable auto-repeat, as presses
// without a release between them), and neither form is passed on. Without an X11 connection (the Wayland
// platform, the offscreen platform) start() says so once in the log and returns false.
class XcbGlobalKeyMonitor : public GlobalKeyMonitor, private QAbstractNativeEventFilter
{
public:
    XcbGlobalKeyMonitor();
    ~XcbGlobalKeyMonitor() override;

    bool start(const QList<Shortcut> &shortcuts, KeyEvent::Modifiers modifiers, Handler handler) override;
    void stop() override;

private:
    // One passive grab: a key code with an exact X modifier mask, on one root window.
    struct Grab
    {
        uint32_t root;
        uint8_t keycode;
        uint16_t mask;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // state: the exact modifier state to match, or nothing for any.
    bool isGrabbed(uint32_t root, uint8_t keycode, std::optional<uint16_t> state) const;
    void readModifierMasks();
    void grabAll();
    void ungrabAll();
    uint16_t maskFor(KeyEvent::Modifiers modifiers) const;
    KeyEvent keyEventFor(uint8_t keycode, uint16_t state) const;
    // Notes a press or release of a grabbed key; true for a press that is the key's auto-repeat.
    bool isRepeat(bool press, uint8_t keycode, uint32_t time);

    xcb_connection_t *m_connection = nullptr;
    _XCBKeySymbols *m_symbols = nullptr; // xcb_key_symbols_t
    std::vector<uint32_t> m_roots;
    QStringList m_keys;
    KeyEvent::Modifiers m_modifiers;
    Handler m_handler;
    std::vector<Grab> m_grabs;
    // Which of the X modifiers Mod1..Mod5 carry Super, Alt and Num Lock on this keyboard.
    uint16_t m_superMask = 0;
    uint16_t m_altMask = 0;
    uint16_t m_numLockMask = 0;
    bool m_filterInstalled = false;
    // The grabbed keys held down now, and the last release of one: its key code and server time.
    std::set<uint8_t> m_heldKeys;
    std::optional<std::pair<uint8_t, uint32_t>> m_lastRelease;
};
