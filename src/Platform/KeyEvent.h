#pragma once

#include <QFlags>
#include <QString>
#include <optional>

// A key-down as the keyboard shortcuts judge it, whichever source it came from (a global key grab
// or a key press inside one of the application's own windows).
struct KeyEvent
{
    // The modifier state of the keyboard at the key-down. `command` is the Super (Windows) key;
    // `option` is Alt; `capsLock` is set while Caps Lock is on; Num Lock is not a modifier here.
    enum class Modifier : unsigned {
        capsLock = 1u << 0,
        shift = 1u << 1,
        control = 1u << 2,
        option = 1u << 3,
        command = 1u << 4,
        numericPad = 1u << 5,
        help = 1u << 6,
        function = 1u << 7,
    };
    Q_DECLARE_FLAGS(Modifiers, Modifier)

    Modifiers modifierFlags;
    // What the key types without any modifier ("r" for the R key, whatever Shift or Caps Lock do),
    // or nothing for a key that types nothing.
    std::optional<QString> charactersIgnoringModifiers;
    bool isEscape = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KeyEvent::Modifiers)
