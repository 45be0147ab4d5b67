#pragma once

#include "Platform/AppRegistry.h"

#include <QMap>
#include <QSet>
#include <mutex>

// Scripted applications: a test installs an application by giving its bundle identifier a program,
// marks it running, and says whether AppleScript can drive applications.
class FakeAppRegistry : public AppRegistry
{
public:
    void install(const QString &bundleIdentifier, const QString &program = QStringLiteral("/usr/bin/fake"));
    void uninstall(const QString &bundleIdentifier);
    void setRunning(const QString &bundleIdentifier, bool running);
    void setAppleScriptHost(bool present);

    std::optional<QString> executable(const QString &bundleIdentifier) const override;
    bool isRunning(const QString &bundleIdentifier) const override;
    bool hasAppleScriptHost() const override;

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_programs;
    QSet<QString> m_running;
    bool m_appleScriptHost = false;
};
