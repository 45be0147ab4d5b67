#include "Theme/AppTheme.h"

namespace AppTheme {

QString storedText(Value theme)
{
    switch (theme) {
    case Dark:
        return QStringLiteral("dark");
    case Light:
        return QStringLiteral("light");
    case System:
        break;
    }
    return QStringLiteral("system");
}

std::optional<Value> fromStoredText(const QString &text)
{
    for (Value theme : {System, Dark, Light}) {
        if (storedText(theme) == text)
            return theme;
    }
    return std::nullopt;
}
}
