#include "App/PlatformChoice.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPlatform, "com.pallwyn.app.PlatformChoice")

const char *const platformVariable = "QT_QPA_PLATFORM";
} // namespace

PlatformChoice::PlatformChoice(const QProcessEnvironment &environment)
{
    const QString chosen = environment.value(QString::fromLatin1(platformVariable));
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    if (!chosen.isEmpty()) {
        m_reason = QStringLiteral("chosen with QT_QPA_PLATFORM");
    } else if (!display.isEmpty()) {
        m_platformToSet = QByteArrayLiteral("xcb");
        m_reason = QStringLiteral("the desktop has an X display (%1)").arg(display);
    } else {
        m_reason = QStringLiteral("Qt's own choice: the desktop has no X display");
    }
}

void PlatformChoice::applyBeforeStart() const
{
    if (m_platformToSet)
        qputenv(platformVariable, *m_platformToSet);
}

void PlatformChoice::finishStart() const
{
    if (m_platformToSet)
        qunsetenv(platformVariable);
    qCInfo(lcPlatform).noquote()
        << QStringLiteral("Qt platform \"%1\": %2").arg(QGuiApplication::platformName(), m_reason);
}
