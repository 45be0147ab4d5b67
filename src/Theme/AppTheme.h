#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The user's theme choice, stored under "appTheme" by its text. QML names the cases
// AppTheme.System, AppTheme.Dark and AppTheme.Light.
namespace AppTheme {
Q_NAMESPACE
QML_ELEMENT

enum Value {
    System, // "system": follow the desktop's appearance
    Dark,   // "dark": always dark
    Light,  // "light": always light
};
Q_ENUM_NS(Value)

// The stored text of a case.
QString storedText(Value theme);

// The case whose stored text is exactly text; nothing for any other text (the caller reads that
// as System).
std::optional<Value> fromStoredText(const QString &text);
}
