#include "Platform/DBus/PortalSystemAppearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

constexpr uint prefersDarkScheme = 1;
constexpr uint prefersLightScheme = 2;

// Older portals answer Read with the value wrapped in one more variant; ReadOne gives it bare.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        QDBusVariant inner;
        value.value<QDBusArgument>() >> inner;
        value = inner.variant();
    }
    return value;
}
}

PortalSystemAppearance::PortalSystemAppearance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    readColorScheme(QStringLiteral("ReadOne"));
}

bool PortalSystemAppearance::prefersDark() const
{
    if (m_colorScheme == prefersDarkScheme)
        return true;
    if (m_colorScheme == prefersLightScheme)
        return false;
    return paletteIsDark();
}

void PortalSystemAppearance::setChangeHandler(ChangeHandler handler)
{
    m_changeHandler = std::move(handler);
}

// Asked without blocking: a portal that starts slowly must not hold the first frame. Until the
// answer comes the palette decides, and the answer then counts as a change.
void PortalSystemAppearance::readColorScheme(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceNamespace << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            // Portals before version 2 have only Read.
            if (method == QLatin1String("ReadOne")
                && reply.error().type() == QDBusError::UnknownMethod)
                readColorScheme(QStringLiteral("Read"));
            return;
        }
        takeColorScheme(reply.argumentAt<0>().variant());
    });
}

bool PortalSystemAppearance::eventFilter(QObject *watched, QEvent *event)
{
    const bool paletteDecides = m_colorScheme != prefersDarkScheme && m_colorScheme != prefersLightScheme;
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()
        && paletteDecides && m_changeHandler)
        m_changeHandler();
    return false;
}

void PortalSystemAppearance::onSettingChanged(const QDBusMessage &signal)
{
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == appearanceNamespace
        && arguments.at(1).toString() == colorSchemeKey)
        takeColorScheme(arguments.at(2));
}

void PortalSystemAppearance::takeColorScheme(const QVariant &value)
{
    bool isNumber = false;
    const uint scheme = unwrapped(value).toUInt(&isNumber);
    m_colorScheme = isNumber ? std::optional<uint>(scheme) : std::nullopt;
    if (m_changeHandler)
        m_changeHandler();
}

bool PortalSystemAppearance::paletteIsDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
