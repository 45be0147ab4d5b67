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
        // A DISPLAY left over from another session, or an XWayland that did not start, would
        // otherwise end the program before it began.
        const bool hasWayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
        m_platformToSet = hasWayland ? QByteArrayLiteral("xcb;wayland") : QByteArrayLiteral("xcb");
        m_reason = QStringLiteral("the desktop has an X display (%1)").arg(display);
        m_fallbackReason =
            QStringLiteral("the X display (%1) could not be reached, and the desktop has a Wayland display")
                .arg(display);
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
    const QString running = QGuiApplication::platformName();
    const bool fellBack = m_platformToSet && running != QLatin1String("xcb");
    qCInfo(lcPlatform).noquote()
        << QStringLiteral("Qt platform \"%1\": %2").arg(running, fellBack ? m_fallbackReason : m_reason);
}
