/*
 * Maps the three terminal cases to their stored raw names and to the bundle identifiers of their
 * applications, and asks an AppRegistry which of them are present. It then picks the terminal to
 * use at start-up from the stored setting, falling back to the first installed one in case order.
 */
#include "Models/PreferredTerminal.h"

#include "Platform/AppRegistry.h"

QString rawValue(PreferredTerminal terminal)
{
    switch (terminal) {
    case PreferredTerminal::terminal: return QStringLiteral("Terminal");
    case PreferredTerminal::iterm2: return QStringLiteral("iTerm2");
    case PreferredTerminal::warp: return QStringLiteral("Warp");
    }
    // Reached only for a value outside the three enum cases.
    return {};
}

std::optional<PreferredTerminal> preferredTerminalFromRaw(const QString &raw)
{
    for (PreferredTerminal terminal : allPreferredTerminals)
        if (rawValue(terminal) == raw)
            return terminal;
    return std::nullopt;
}

QString bundleIdentifier(PreferredTerminal terminal)
{
    switch (terminal) {
    case PreferredTerminal::terminal: return QStringLiteral("com.apple.Terminal");
    case PreferredTerminal::iterm2: return QStringLiteral("com.googlecode.iterm2");
    case PreferredTerminal::warp: return QStringLiteral("dev.warp.Warp-Stable");
    }
    return {};
}

bool isInstalled(PreferredTerminal terminal, const AppRegistry &registry)
{
    return registry.isInstalled(bundleIdentifier(terminal));
}

QList<PreferredTerminal> installedTerminals(const AppRegistry &registry)
{
    QList<PreferredTerminal> installed;
    for (PreferredTerminal terminal : allPreferredTerminals)
        if (isInstalled(terminal, registry))
            installed.append(terminal);
    return installed;
}

PreferredTerminal preferredTerminalAtStart(const QVariant &stored, const AppRegistry &registry)
{
    const QList<PreferredTerminal> installed = installedTerminals(registry);
    // Only a stored string is considered. For example, a stored "Warp" with only Terminal
    // installed falls through and yields Terminal.
    if (stored.typeId() == QMetaType::QString) {
        const std::optional<PreferredTerminal> chosen = preferredTerminalFromRaw(stored.toString());
        if (chosen && installed.contains(*chosen))
            return *chosen;
    }
    // With nothing installed, Terminal is still returned.
    return installed.isEmpty() ? PreferredTerminal::terminal : installed.first();
}
