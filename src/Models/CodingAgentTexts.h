#pragma once

#include <QString>

// The texts that start the coding agent Claude Code in a terminal, byte for byte as the terminals
// and the agent receive them: the AppleScript for Terminal and iTerm2, Warp's launch configuration
// and window script, the shell line, and the short instruction file of a session's data folder.
namespace CodingAgentTexts {

// The line a terminal runs in the folder: the variables that would make the agent believe it runs
// inside another agent are removed, then the agent starts.
QString agentShellLine();

// The same line for a terminal emulator, run by sh with the folder as its first argument ("$1", never
// part of the shell text): it changes to the folder, starts the agent, and leaves the user's shell
// open afterwards, as in a terminal window where the line was typed.
QString emulatorShellLine();

// The folder's path made safe inside a double-quoted AppleScript string (and YAML string):
// every backslash doubled, then every double quote preceded by a backslash.
QString escapedPath(const QString &folder);

// Whether a folder's path can go into the launch texts at all: control characters and line or
// paragraph separators would end a YAML line or an AppleScript line early and let the rest run as
// something else, so a path holding one is refused.
bool isLaunchablePath(const QString &folder);

// The path with every such character written as an escape (\n, \t, \u2028 ...), for a log line.
QString visiblePath(const QString &folder);

// Terminal: activates it (waiting half a second when it was not running) and runs
// "unset ...; cd <folder quoted by AppleScript> && claude".
QString terminalScript(const QString &escaped);

// iTerm2: a new window with the default profile when it was running, else the current session of
// the window its launch opened.
QString iTermScript(const QString &escaped, bool iTermWasRunning);

// Warp's launch configuration named `name`: one tab "Claude Code" in the folder running the
// shell line.
QString warpLaunchConfiguration(const QString &name, const QString &escaped);

// Places Warp's front window at left 100, top 100, right 780, bottom 620.
QString warpBoundsScript();

// CLAUDE.md of a session's data folder when the launch has to write it: imagesPath is the session's
// images folder relative to the data folder.
QString sessionInstructions(const QString &imagesPath);

// The path from base to target, both folders: one ".." for each component of base after the
// components the two share, then the rest of target, joined with "/"; empty for the same folder.
// "." and ".." are resolved first; links are not.
QString relativePath(const QString &base, const QString &target);

} // namespace CodingAgentTexts
