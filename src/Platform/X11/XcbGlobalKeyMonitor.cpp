/*
 * Grabs single-character key shortcuts, each with one fixed set of modifiers, on every root window
 * of Qt's xcb connection, and reports their presses through a native event filter. start()
 * allocates the key symbol table and reads which Mod bits carry Alt, Super and Num Lock. It then
 * grabs every key code of each key, with and without Num Lock, and installs the filter. stop()
 * undoes these steps and is called by start() and the destructor. The filter consumes grabbed
 * presses and releases, drops auto-repeat and calls the handler once per real press. On a keyboard
 * or modifier remapping it grabs everything anew under the new mapping.
 */
#include "Platform/X11/XcbGlobalKeyMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace {

Q_LOGGING_CATEGORY(lcKeys, "com.pallwyn.app.XcbGlobalKeyMonitor")

constexpr uint32_t unicodeKeysymBase = 0x01000000;

// X11 keysyms name Latin-1 characters by their code point and every other character by its code
// point plus 0x01000000.
xcb_keysym_t keysymForCharacter(char32_t character)
{
    // For instance 'a' (0x61) stays 0x61 and 'é' (0xe9) stays 0xe9, while U+20AC becomes
    // 0x010020AC.
    const bool latin1 = (character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff);
    return latin1 ? xcb_keysym_t(character) : xcb_keysym_t(unicodeKeysymBase | character);
}

std::optional<QString> characterForKeysym(xcb_keysym_t keysym)
{
    char32_t character = 0;
    // The inverse of keysymForCharacter: Unicode-based keysyms below U+0100 are refused, and any
    // other keysym, such as a function key, gives no character.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        character = char32_t(keysym);
    else if (keysym >= unicodeKeysymBase + 0x100 && keysym <= unicodeKeysymBase + 0x10ffff)
        character = char32_t(keysym - unicodeKeysymBase);
    else
        return std::nullopt;
    // The character is lowered, so the keysym of 'A' (0x41) reads as "a".
    return QString::fromUcs4(&character, 1).toLower();
}

// Builds a shortcut's text for log messages in a fixed modifier order; "k" with control and shift
// gives "Ctrl+Shift+K".
QString describe(const QString &key, KeyEvent::Modifiers modifiers)
{
    QString text;
    if (modifiers & KeyEvent::Modifier::control)
        text += QStringLiteral("Ctrl+");
    if (modifiers & KeyEvent::Modifier::option)
        text += QStringLiteral("Alt+");
    if (modifiers & KeyEvent::Modifier::command)
        text += QStringLiteral("Super+");
    if (modifiers & KeyEvent::Modifier::shift)
        text += QStringLiteral("Shift+");
    return text + key.toUpper();
}

} // namespace

XcbGlobalKeyMonitor::XcbGlobalKeyMonitor() = default;

XcbGlobalKeyMonitor::~XcbGlobalKeyMonitor()
{
    stop();
}

bool XcbGlobalKeyMonitor::start(const QList<Shortcut> &shortcuts, KeyEvent::Modifiers modifiers,
                                Handler handler)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // This check comes before stop(), so a start that fails here leaves an earlier start's grabs
    // and handler in place.
    if (!x11 || !x11->connection()) {
        qCWarning(lcKeys).noquote()
            << QStringLiteral("Global shortcuts are unavailable: the desktop session has no X11 display (Qt platform \"%1\"); the panel and the tray menu still work")
                   .arg(QGuiApplication::platformName());
        return false;
    }
    stop();
    m_connection = x11->connection();
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_roots.clear();
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); screens.rem; xcb_screen_next(&screens))
        m_roots.push_back(screens.data->root);
    m_keys.clear();
    for (const Shortcut &shortcut : shortcuts)
        m_keys.append(shortcut.key);
    m_modifiers = modifiers;
    m_handler = std::move(handler);
    // The masks must be read before grabbing, since maskFor turns option and command into the Mod
    // bits found here.
    readModifierMasks();
    grabAll();
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filterInstalled = true;
    return true;
}

void XcbGlobalKeyMonitor::stop()
{
    // The filter goes first, so no event reaches a handler while the grabs are being removed.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_filterInstalled = false;
    m_handler = nullptr;
    // Qt closes its connection with the application; after that the server has dropped the grabs.
    if (m_connection && QCoreApplication::instance())
        ungrabAll();
    // The grabs are forgotten even when they could not be ungrabbed.
    m_grabs.clear();
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = nullptr;
    m_connection = nullptr;
}

void XcbGlobalKeyMonitor::readModifierMasks()
{
    m_superMask = m_altMask = m_numLockMask = 0;
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (mapping) {
        const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(mapping);
        // The reply lists keycodes_per_modifier key codes for each of the eight modifiers in turn,
        // with 0 in an empty slot.
        const int perModifier = mapping->keycodes_per_modifier;
        // Shift, Lock and Control are fixed; Mod1 to Mod5 (indices 3 to 7) carry what the keymap says.
        for (int modifier = 3; modifier < 8; ++modifier) {
            for (int slot = 0; slot < perModifier; ++slot) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + slot];
                // Four keysym columns of each key are checked, so a key that has Super on another
                // level still counts.
                for (int column = 0; keycode != 0 && column < 4; ++column) {
                    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(m_symbols, keycode, column);
                    // For example, index 6 gives 0x40, which is XCB_MOD_MASK_4.
                    const uint16_t bit = uint16_t(1u << modifier);
                    if (keysym == XK_Super_L || keysym == XK_Super_R)
                        m_superMask |= bit;
                    else if (keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L)
                        m_altMask |= bit;
                    else if (keysym == XK_Num_Lock)
                        m_numLockMask |= bit;
                }
            }
        }
        std::free(mapping);
    }
    // The usual layout, for a keymap that does not say.
    if (!m_superMask)
        m_superMask = XCB_MOD_MASK_4;
    if (!m_altMask)
        m_altMask = XCB_MOD_MASK_1;
    if (!m_numLockMask)
        m_numLockMask = XCB_MOD_MASK_2;
}

uint16_t XcbGlobalKeyMonitor::maskFor(KeyEvent::Modifiers modifiers) const
{
    uint16_t mask = 0;
    if (modifiers & KeyEvent::Modifier::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & KeyEvent::Modifier::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & KeyEvent::Modifier::capsLock)
        mask |= XCB_MOD_MASK_LOCK;
    if (modifiers & KeyEvent::Modifier::option)
        mask |= m_altMask;
    if (modifiers & KeyEvent::Modifier::command)
        mask |= m_superMask;
    return mask;
}

void XcbGlobalKeyMonitor::grabAll()
{
    const uint16_t base = maskFor(m_modifiers);
    // Each key is grabbed with and without the Num Lock bit so that it works either way; for
    // Ctrl+Shift the masks are 0x05 and 0x15 when Num Lock sits on Mod2.
    const uint16_t masks[] = {base, uint16_t(base | m_numLockMask)};
    for (const QString &key : std::as_const(m_keys)) {
        const std::u32string characters = key.toStdU32String();
        // Only one-character keys can be grabbed; any other entry is skipped without a warning.
        if (characters.size() != 1)
            continue;
        xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(m_symbols, keysymForCharacter(characters[0]));
        if (!keycodes) {
            qCWarning(lcKeys).noquote() << QStringLiteral("Global shortcut %1: the keyboard has no such key").arg(describe(key, m_modifiers));
            continue;
        }
        bool refused = false;
        // A keysym may sit on several key codes, and the list ends with XCB_NO_SYMBOL; every code
        // is grabbed on every root with both masks.
        for (const xcb_keycode_t *keycode = keycodes; *keycode != XCB_NO_SYMBOL; ++keycode) {
            for (uint32_t root : m_roots) {
                for (uint16_t mask : masks) {
                    // Each grab is checked at once, and only accepted grabs enter m_grabs, so a
                    // refused one is never ungrabbed later.
                    xcb_generic_error_t *error = xcb_request_check(m_connection,
                        xcb_grab_key_checked(m_connection, 0, root, mask, *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                    if (error) {
                        refused = true;
                        std::free(error);
                    } else {
                        m_grabs.push_back({root, *keycode, mask});
                    }
                }
            }
        }
        std::free(keycodes);
        if (refused)
            qCWarning(lcKeys).noquote() << QStringLiteral("Global shortcut %1 is held by another program; it stays with that program").arg(describe(key, m_modifiers));
    }
    xcb_flush(m_connection);
}

void XcbGlobalKeyMonitor::ungrabAll()
{
    // Only the grabs recorded as accepted are released.
    for (const Grab &grab : m_grabs)
        xcb_ungrab_key(m_connection, grab.keycode, grab.root, grab.mask);
    m_grabs.clear();
    // The held keys and the last release belong to the old grabs, so they are reset along with
    // them.
    m_heldKeys.clear();
    m_lastRelease.reset();
    xcb_flush(m_connection);
}

bool XcbGlobalKeyMonitor::isGrabbed(uint32_t root, uint8_t keycode, std::optional<uint16_t> state) const
{
    // Mouse buttons held during the key-down are no modifiers of the grab.
    return std::any_of(m_grabs.begin(), m_grabs.end(), [&](const Grab &grab) {
        // The low byte holds Shift to Mod5, the higher bits the mouse buttons. A press matches
        // only a grab whose mask equals that byte exactly: state 0x115, with Button1 held, matches
        // mask 0x15. A release passes no state and matches any mask of its key.
        return grab.root == root && grab.keycode == keycode && (!state || grab.mask == (*state & 0xff));
    });
}

KeyEvent XcbGlobalKeyMonitor::keyEventFor(uint8_t keycode, uint16_t state) const
{
    KeyEvent event;
    if (state & XCB_MOD_MASK_SHIFT)
        event.modifierFlags |= KeyEvent::Modifier::shift;
    if (state & XCB_MOD_MASK_LOCK)
        event.modifierFlags |= KeyEvent::Modifier::capsLock;
    if (state & XCB_MOD_MASK_CONTROL)
        event.modifierFlags |= KeyEvent::Modifier::control;
    if (state & m_altMask)
        event.modifierFlags |= KeyEvent::Modifier::option;
    if (state & m_superMask)
        event.modifierFlags |= KeyEvent::Modifier::command;
    // Column 0 is the key's unshifted symbol, so Shift does not change the reported character.
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(m_symbols, keycode, 0);
    event.isEscape = keysym == XK_Escape;
    event.charactersIgnoringModifiers = characterForKeysym(keysym);
    return event;
}

// A press counts as a repeat when its key is still held, or when it carries the key code and time
// of the last release, the release-and-press pair that X sends for auto-repeat.
bool XcbGlobalKeyMonitor::isRepeat(bool press, uint8_t keycode, uint32_t time)
{
    if (!press) {
        m_heldKeys.erase(keycode);
        m_lastRelease = std::make_pair(keycode, time);
        return false;
    }
    const bool releasedJustNow = m_lastRelease == std::make_pair(keycode, time);
    // The insert always runs, because it is evaluated first, so a repeat press after a release
    // marks the key held again, and the real release clears it.
    return !m_heldKeys.insert(keycode).second || releasedJustNow;
}

bool XcbGlobalKeyMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // After stop() m_connection is null, so an event that arrives late is passed on to Qt.
    if (eventType != "xcb_generic_event_t" || !m_connection)
        return false;
    auto *generic = static_cast<xcb_generic_event_t *>(message);
    const uint8_t type = generic->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        auto *notify = reinterpret_cast<xcb_mapping_notify_event_t *>(generic);
        if (notify->request == XCB_MAPPING_KEYBOARD || notify->request == XCB_MAPPING_MODIFIER) {
            // The keys now sit on other key codes: grab them there. Qt reads the notice as well.
            xcb_refresh_keyboard_mapping(m_symbols, notify);
            // ungrabAll works from the recorded key codes, so it still releases the old ones after
            // the refresh.
            ungrabAll();
            readModifierMasks();
            grabAll();
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(generic);
    // A release belongs to the grab whatever modifiers were let go first.
    const bool press = type == XCB_KEY_PRESS;
    // key->event is the root window the grab was made on; events for other windows, and presses
    // with a different modifier state, go on to Qt.
    if (!isGrabbed(key->event, key->detail, press ? std::optional<uint16_t>(key->state) : std::nullopt))
        return false;
    // Repeats are consumed but not reported.
    if (isRepeat(press, key->detail, key->time))
        return true;
    if (press && m_handler) {
        // The handler may stop the monitor; keep it alive for this call.
        const Handler handler = m_handler;
        handler(keyEventFor(key->detail, key->state));
    }
    // Grabbed releases, and presses that arrive while no handler is set, are consumed too.
    return true;
}
