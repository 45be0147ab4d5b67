#pragma once

#include "Platform/GlobalKeyMonitor.h"

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

// Global shortcuts on X11 (or XWayland): passive key grabs on every root window of Qt's own xcb
// connection, read back through a native event filter on the main thread. Each key is grabbed
// with the asked modifiers alone and with Num Lock added, never with Caps Lock, so a shortcut typed
// with Caps Lock on reaches the application in front instead. The grabs follow changes of the
// keyboard mapping. Without an X11 connection (a Wayland session, the offscreen platform) start()
// says so once in the log and returns false.
class XcbGlobalKeyMonitor : public GlobalKeyMonitor, private QAbstractNativeEventFilter
{
public:
    XcbGlobalKeyMonitor();
    ~XcbGlobalKeyMonitor() override;

    bool start(const QStringList &keys, KeyEvent::Modifiers modifiers, Handler handler) override;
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
};
