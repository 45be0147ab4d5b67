#pragma once

#include <QString>
#include <optional>

// The applications of the desktop, found by the bundle identifiers the settings and the views use
// ("com.apple.Terminal", "com.googlecode.iterm2", "dev.warp.Warp-Stable"). The Linux backend maps
// them to programs on the PATH; tests use a fake.
class AppRegistry
{
public:
    virtual ~AppRegistry() = default;

    // The program that starts the application, or nothing when it is not installed. Asked afresh on
    // every call (an application may be installed or removed while this one runs).
    // Linux: "com.apple.Terminal" is the desktop's terminal emulator (x-terminal-emulator), the
    // Warp identifier is warp-terminal, both found on the PATH; iTerm2 is never installed.
    // Thread: any.
    virtual std::optional<QString> executable(const QString &bundleIdentifier) const = 0;

    bool isInstalled(const QString &bundleIdentifier) const { return executable(bundleIdentifier).has_value(); }

    // Whether the application is running now. Linux: none of the applications above is tracked as
    // a running application, so the answer is false. Thread: main.
    virtual bool isRunning(const QString &bundleIdentifier) const = 0;

    // Whether applications can be driven by AppleScript here (an osascript host). Linux has none.
    // Thread: any.
    virtual bool hasAppleScriptHost() const = 0;
};
