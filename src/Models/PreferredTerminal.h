#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

class AppRegistry;

// The terminal application that hosts the coding agent. Stored in the settings by its raw value,
// which is also the name the views show.
enum class PreferredTerminal { terminal, iterm2, warp };

inline constexpr std::array<PreferredTerminal, 3> allPreferredTerminals{
    PreferredTerminal::terminal, PreferredTerminal::iterm2, PreferredTerminal::warp};

// "Terminal", "iTerm2", "Warp".
QString rawValue(PreferredTerminal terminal);

// The case whose raw value is exactly raw, else nothing.
std::optional<PreferredTerminal> preferredTerminalFromRaw(const QString &raw);

// "com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable".
QString bundleIdentifier(PreferredTerminal terminal);

// Whether the registry finds the terminal's application, asked afresh on each call.
bool isInstalled(PreferredTerminal terminal, const AppRegistry &registry);

// The installed terminals in case order; empty when none is, and the views then offer no
// coding-agent entry. Worked out anew at each call.
QList<PreferredTerminal> installedTerminals(const AppRegistry &registry);

// The terminal at start-up from the value stored under "preferredTerminal": the stored terminal
// when it is installed, else the first installed one, else Terminal. A stored value that is not
// text of one of the raw values counts as nothing stored.
PreferredTerminal preferredTerminalAtStart(const QVariant &stored, const AppRegistry &registry);
