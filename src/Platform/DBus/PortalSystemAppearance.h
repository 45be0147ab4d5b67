#pragma once

#include "Platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>

// The desktop's appearance from the freedesktop settings portal: "color-scheme" in the namespace
// "org.freedesktop.appearance" (1 prefers dark, 2 prefers light, 0 says nothing), read once at
// construction without blocking and then followed through the portal's SettingChanged signal.
// While the portal has not answered, has no preference or is missing, the application palette's
// window colour decides: a dark window colour reads as dark, and a change of the application
// palette counts as a change of the appearance. Main thread only.
class PortalSystemAppearance : public QObject, public SystemAppearance
{
    Q_OBJECT

public:
    // Talks to the portal on bus (the session bus in the product, a private bus in tests).
    explicit PortalSystemAppearance(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                    QObject *parent = nullptr);

    bool prefersDark() const override;
    void setChangeHandler(ChangeHandler handler) override;

    // The portal's last answer: 0, 1 or 2; nothing before the first answer or without a portal.
    std::optional<uint> colorScheme() const { return m_colorScheme; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // SettingChanged(namespace, key, value) of the portal.
    void onSettingChanged(const QDBusMessage &signal);

private:
    void readColorScheme(const QString &method);
    void takeColorScheme(const QVariant &value);
    static bool paletteIsDark();

    QDBusConnection m_bus;
    std::optional<uint> m_colorScheme;
    ChangeHandler m_changeHandler;
};
