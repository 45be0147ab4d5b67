#pragma once

#include "Platform/AppRegistry.h"

// Applications of a Linux desktop: the desktop's terminal emulator stands for "Terminal"
// (x-terminal-emulator, Debian's alternative for it), warp-terminal for Warp; iTerm2 and AppleScript
// do not exist here.
class LinuxAppRegistry : public AppRegistry
{
public:
    std::optional<QString> executable(const QString &bundleIdentifier) const override;
    bool isRunning(const QString &bundleIdentifier) const override;
    bool hasAppleScriptHost() const override;
};
