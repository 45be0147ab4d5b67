#include "Platform/Linux/LinuxAppRegistry.h"

#include <QStandardPaths>

namespace {

QString programFor(const QString &bundleIdentifier)
{
    if (bundleIdentifier == QLatin1String("com.apple.Terminal"))
        return QStringLiteral("x-terminal-emulator");
    if (bundleIdentifier == QLatin1String("dev.warp.Warp-Stable"))
        return QStringLiteral("warp-terminal");
    return {};
}

} // namespace

std::optional<QString> LinuxAppRegistry::executable(const QString &bundleIdentifier) const
{
    const QString program = programFor(bundleIdentifier);
    if (program.isEmpty())
        return std::nullopt;
    // Only an executable file counts: a dangling alternatives link leaves the terminal uninstalled.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool LinuxAppRegistry::isRunning(const QString &) const
{
    return false;
}

bool LinuxAppRegistry::hasAppleScriptHost() const
{
    return false;
}
