#include "support/FakeAppRegistry.h"

void FakeAppRegistry::install(const QString &bundleIdentifier, const QString &program)
{
    std::lock_guard lock(m_mutex);
    m_programs.insert(bundleIdentifier, program);
}

void FakeAppRegistry::uninstall(const QString &bundleIdentifier)
{
    std::lock_guard lock(m_mutex);
    m_programs.remove(bundleIdentifier);
}

void FakeAppRegistry::setRunning(const QString &bundleIdentifier, bool running)
{
    std::lock_guard lock(m_mutex);
    if (running)
        m_running.insert(bundleIdentifier);
    else
        m_running.remove(bundleIdentifier);
}

void FakeAppRegistry::setAppleScriptHost(bool present)
{
    std::lock_guard lock(m_mutex);
    m_appleScriptHost = present;
}

std::optional<QString> FakeAppRegistry::executable(const QString &bundleIdentifier) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_programs.constFind(bundleIdentifier);
    if (found == m_programs.constEnd())
        return std::nullopt;
    return *found;
}

bool FakeAppRegistry::isRunning(const QString &bundleIdentifier) const
{
    std::lock_guard lock(m_mutex);
    return m_running.contains(bundleIdentifier);
}

bool FakeAppRegistry::hasAppleScriptHost() const
{
    std::lock_guard lock(m_mutex);
    return m_appleScriptHost;
}
