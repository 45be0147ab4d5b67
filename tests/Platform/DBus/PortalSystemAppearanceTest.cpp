#include "Platform/DBus/PortalSystemAppearance.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The settings portal as a desktop would serve it, on a private bus: color-scheme is what the test
// sets; withReadOne false plays a portal from before ReadOne, which answers only Read with the
// value wrapped in one more variant.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint colorScheme = 0;
    bool withReadOne = true;

public slots:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        if (!withReadOne) {
            message.setDelayedReply(true);
            m_bus->send(message.createErrorReply(QDBusError::UnknownMethod, "No such method"));
            return {};
        }
        return QDBusVariant(valueOf(nameSpace, key));
    }

    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(valueOf(nameSpace, key))));
    }

signals:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

public:
    void publish(uint scheme)
    {
        colorScheme = scheme;
        emit SettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant(scheme)));
    }

    QDBusConnection *m_bus = nullptr;

private:
    QVariant valueOf(const QString &nameSpace, const QString &key) const
    {
        if (nameSpace == "org.freedesktop.appearance" && key == "color-scheme")
            return QVariant(colorScheme);
        return {};
    }
};

class PortalSystemAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        QGuiApplication::setPalette(QPalette(Qt::white));
    }

    QDBusConnection connect(const QString &name) { return QDBusConnection::connectToBus(bus.address(), name); }

    // Asks the portal on the connection `name` as the appearance does and waits for the answer and
    // then for the events queued so far: the bus answers one connection's calls in order, so every
    // answer to a call made before on that connection has been taken in by then.
    bool callsBeforeAnswered(const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                          "org.freedesktop.portal.Settings", "ReadOne");
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        const QDBusMessage answer = connect(name).call(call);
        return answer.type() != QDBusMessage::InvalidMessage && processPostedEvents();
    }

    // Serves portal on the private bus as the desktop portal.
    void servePortal(FakeSettingsPortal &portal)
    {
        portalBus = connect("portal");
        portal.m_bus = &portalBus;
        ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus("portal");
        QDBusConnection::disconnectFromBus("client");
    }

    // The portal answers dark; then the desktop switches to light and back.
    void expectReadAndFollowed(bool withReadOne)
    {
        FakeSettingsPortal portal;
        portal.withReadOne = withReadOne;
        portal.colorScheme = 1;
        servePortal(portal);

        PortalSystemAppearance appearance(connect("client"));
        int changes = 0;
        appearance.setChangeHandler([&] { ++changes; });
        ASSERT_TRUE(processEventsUntil([&] { return appearance.colorScheme().has_value(); }));
        EXPECT_TRUE(appearance.prefersDark());
        EXPECT_EQ(changes, 1) << "the first answer counts as a change";

        portal.publish(2);
        ASSERT_TRUE(processEventsUntil([&] { return changes == 2; }));
        EXPECT_FALSE(appearance.prefersDark());

        portal.publish(1);
        ASSERT_TRUE(processEventsUntil([&] { return changes == 3; }));
        EXPECT_TRUE(appearance.prefersDark());
    }

    PrivateBus bus;
    QDBusConnection portalBus{QString()};
};

TEST_F(PortalSystemAppearanceTest, ReadsTheSchemeAndFollowsItsChanges)
{
    expectReadAndFollowed(true);
}

TEST_F(PortalSystemAppearanceTest, PortalsBeforeReadOneAreReadWithRead)
{
    expectReadAndFollowed(false);
}

TEST_F(PortalSystemAppearanceTest, NoPreferenceLeavesItToThePalette)
{
    FakeSettingsPortal portal;
    portal.colorScheme = 0;
    servePortal(portal);
    PortalSystemAppearance appearance(connect("client"));
    ASSERT_TRUE(processEventsUntil([&] { return appearance.colorScheme().has_value(); }));
    EXPECT_FALSE(appearance.prefersDark());

    int changes = 0;
    appearance.setChangeHandler([&] { ++changes; });
    QGuiApplication::setPalette(QPalette(QColor(30, 30, 30)));
    EXPECT_TRUE(appearance.prefersDark());
    EXPECT_EQ(changes, 1) << "a palette change is an appearance change while the palette decides";
}

TEST_F(PortalSystemAppearanceTest, WithoutAPortalThePaletteDecides)
{
    PortalSystemAppearance appearance(connect("client"));
    ASSERT_TRUE(callsBeforeAnswered("client")); // the read has had its answer: nobody serves it
    EXPECT_FALSE(appearance.colorScheme().has_value());
    EXPECT_FALSE(appearance.prefersDark());
    QGuiApplication::setPalette(QPalette(QColor(20, 20, 24)));
    EXPECT_TRUE(appearance.prefersDark());
}

TEST_F(PortalSystemAppearanceTest, AFixedSchemeIgnoresPaletteChanges)
{
    FakeSettingsPortal portal;
    portal.colorScheme = 2;
    servePortal(portal);
    PortalSystemAppearance appearance(connect("client"));
    ASSERT_TRUE(processEventsUntil([&] { return appearance.colorScheme().has_value(); }));
    int changes = 0;
    appearance.setChangeHandler([&] { ++changes; });
    QGuiApplication::setPalette(QPalette(QColor(20, 20, 24)));
    EXPECT_FALSE(appearance.prefersDark());
    EXPECT_EQ(changes, 0);
}

} // namespace

#include "PortalSystemAppearanceTest.moc"
