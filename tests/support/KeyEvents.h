#pragma once

#include "Platform/KeyEvent.h"

#include <QList>
#include <QStringList>

// The characters of key events in order, "?" for a key that types none: what a test of global
// shortcuts compares.
inline QStringList charactersOf(const QList<KeyEvent> &events)
{
    QStringList keys;
    for (const KeyEvent &event : events)
        keys.append(event.charactersIgnoringModifiers.value_or(QStringLiteral("?")));
    return keys;
}
