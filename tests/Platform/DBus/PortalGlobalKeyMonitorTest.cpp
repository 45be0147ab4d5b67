#include "Platform/DBus/PortalGlobalKeyMonitor.h"

#include "support/EventLoop.h"
#include "support/KeyEvents.h"
#include "support/FakeDesktopPortal.h"
#include "support/FakeGlobalKeyMonitor.h"
#include "support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace {

using Modifier = KeyEvent::Modifier;
const KeyEvent::Modifiers superShift = KeyEvent::Modifiers(Modifier::command) | Modifier::shift;

const QList<GlobalKeyMonitor::Shortcut> shortcuts{
    {QStringLiteral("start-stop-session"), QStringLiteral("r"), QStringLiteral("Start or stop a session")},
    {QStringLiteral("expand-panel"), QStringLiteral("n"),
     QStringLiteral("Show the expanded panel while recording")},
    {QStringLiteral("screenshot"), QStringLiteral("s"), QStringLiteral("Take a screenshot while recording")},
    {QStringLiteral("screenshot-second-key"), QStringLiteral("a"),
     QStringLiteral("Take a screenshot (second)")},
};

// One shortcut as the portal received it in BindShortcuts.
struct BoundShortcut
{
    QString id;
    QString description;
    QString preferredTrigger;
    bool operator==(const BoundShortcut &) const = default;
};

QList<BoundShortcut> boundShortcuts(const QVariant &argument)
{
    QList<BoundShortcut> bound;
    const QDBusArgument array = argument.value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString id;
        QVariantMap properties;
        array.beginStructure();
        array >> id >> properties;
        array.endStructure();
        bound.append({id, properties.value(QStringLiteral("description")).toString(),
                      properties.value(QStringLiteral("preferred_trigger")).toString()});
    }
    array.endArray();
    return bound;
}

class PortalGlobalKeyMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("client")); }

    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    }

    // A desktop whose portal makes sessions and binds shortcuts with the given answer.
    void serveShortcuts(FakeDesktopPortal &portal, uint bindResponse = 0)
    {
        ASSERT_TRUE(portal.isServing());
        portal.answerWith(QStringLiteral("CreateSession"), [this](const FakeDesktopPortal::Call &call) {
            sessionPath = FakeDesktopPortal::sessionPathFor(call);
            return std::pair<uint, QVariantMap>(0, {{QStringLiteral("session_handle"), sessionPath}});
        });
        portal.answerWith(QStringLiteral("BindShortcuts"), [bindResponse](const FakeDesktopPortal::Call &) {
            return std::pair<uint, QVariantMap>(bindResponse, {});
        });
    }

    std::unique_ptr<PortalGlobalKeyMonitor> makeMonitor()
    {
        return std::make_unique<PortalGlobalKeyMonitor>(
            [this] { return std::make_unique<FakeGlobalKeyMonitor>(x11Keys); }, client());
    }

    void start(PortalGlobalKeyMonitor &monitor)
    {
        ASSERT_TRUE(
            monitor.start(shortcuts, superShift, [this](const KeyEvent &event) { received.append(event); }));
    }

    // The characters the monitor received, in order.
    QStringList receivedKeys() const { return charactersOf(received); }

    PrivateBus bus;
    QString sessionPath;
    std::shared_ptr<FakeGlobalKeyMonitor::Keys> x11Keys = std::make_shared<FakeGlobalKeyMonitor::Keys>();
    QList<KeyEvent> received;
};

// Collects the warnings logged while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        s_lines = &m_lines;
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    s_lines->append(text);
            });
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return m_lines; }

private:
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

} // namespace

// The desktop binds the shortcuts with their descriptions and Super+Shift triggers; each
// activation is one press, and an activation before the shortcut's release is the key's repeat.
TEST_F(PortalGlobalKeyMonitorTest, BindsTheShortcutsAndActsOncePerPress)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::shortcutsInterface});
    serveShortcuts(portal);
    auto monitor = makeMonitor();
    start(*monitor);
    ASSERT_TRUE(processEventsUntil([&] { return monitor->isBound(); }));
    EXPECT_FALSE(monitor->usesFallback());
    EXPECT_EQ(x11Keys->starts, 0);

    const QList<FakeDesktopPortal::Call> binds = portal.callsOf(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(binds.size(), 1);
    EXPECT_EQ(binds.first().arguments.at(0).value<QDBusObjectPath>().path(), sessionPath);
    const QList<BoundShortcut> expected{
        {"start-stop-session", "Start or stop a session", "LOGO+SHIFT+r"},
        {"expand-panel", "Show the expanded panel while recording", "LOGO+SHIFT+n"},
        {"screenshot", "Take a screenshot while recording", "LOGO+SHIFT+s"},
        {"screenshot-second-key", "Take a screenshot (second)", "LOGO+SHIFT+a"},
    };
    EXPECT_EQ(boundShortcuts(binds.first().arguments.at(1)), expected);

    for (const char *id : {"start-stop-session", "expand-panel", "screenshot", "screenshot-second-key"}) {
        portal.activate(sessionPath, id);
        portal.deactivate(sessionPath, id);
    }
    // Held: the first activation acts, the repeats do not; another session's shortcut is not ours.
    portal.activate(sessionPath, "start-stop-session");
    portal.activate(sessionPath, "start-stop-session");
    portal.activate(sessionPath, "start-stop-session");
    portal.activate(sessionPath + QStringLiteral("_other"), "screenshot");
    portal.deactivate(sessionPath, "start-stop-session");
    // Pressed again after the release: acts again. The signals keep their order on the bus, so
    // once this one arrives every one before it has been handled.
    portal.activate(sessionPath, "start-stop-session");
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 6; }));
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "n", "s", "a", "r", "r"}));
    for (const KeyEvent &event : std::as_const(received)) {
        EXPECT_EQ(event.modifierFlags, superShift);
        EXPECT_FALSE(event.isEscape);
    }

    monitor->stop();
    EXPECT_TRUE(processEventsUntil([&] {
        const QList<FakeDesktopPortal::Call> closes = portal.callsOf(QStringLiteral("Close"));
        return !closes.isEmpty() && closes.last().path == sessionPath;
    })) << "stop closes the portal's session";
}

// No portal, a portal without global shortcuts, or a desktop that does not bind them: the X11
// grabs take the same shortcuts, and the log says once where they then work.
TEST_F(PortalGlobalKeyMonitorTest, WhereThePortalCannotBindTheX11GrabsTakeOver)
{
    struct Case
    {
        const char *name;
        std::optional<QSet<QString>> portalInterfaces;
        uint bindResponse;
    };
    const Case cases[] = {
        {"no portal", std::nullopt, 0},
        {"a portal without global shortcuts", QSet<QString>{FakeDesktopPortal::screenshotInterface}, 0},
        {"the binding cancelled", QSet<QString>{FakeDesktopPortal::shortcutsInterface}, 1},
    };
    for (const Case &c : cases) {
        std::optional<FakeDesktopPortal> portal;
        if (c.portalInterfaces) {
            portal.emplace(bus.address(), *c.portalInterfaces);
            serveShortcuts(*portal, c.bindResponse);
        }
        *x11Keys = {};
        received.clear();
        WarningLog log;
        auto monitor = makeMonitor();
        start(*monitor);
        ASSERT_TRUE(processEventsUntil([&] { return x11Keys->isRunning(); })) << c.name;
        EXPECT_TRUE(monitor->usesFallback()) << c.name;
        EXPECT_FALSE(monitor->isBound()) << c.name;
        EXPECT_EQ(x11Keys->grabbed, (QStringList{"r", "n", "s", "a"})) << c.name;
        EXPECT_EQ(x11Keys->modifiers, superShift) << c.name;
        const QStringList said =
            log.lines().filter(QStringLiteral("only while a window of an X11 program has the focus"));
        EXPECT_EQ(said.size(), 1) << c.name << ": " << log.lines().join(QLatin1Char('\n')).toStdString();

        KeyEvent r;
        r.modifierFlags = superShift;
        r.charactersIgnoringModifiers = QStringLiteral("r");
        x11Keys->press(r);
        EXPECT_EQ(receivedKeys(), QStringList{"r"}) << c.name;
        monitor.reset();
        EXPECT_FALSE(x11Keys->isRunning()) << c.name;
        portal.reset();
        // The next case's portal takes the name once this one has let it go.
        ASSERT_TRUE(processEventsUntil([&] {
            return !client()
                        .interface()
                        ->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))
                        .value();
        }));
    }
}

// A portal that says when a shortcut is pressed but never when it is let go: the key's repeats
// (close together) still act once, and a later press acts again. Where the portal does say when a
// key is let go, a slow first repeat of a held key is still no press.
TEST_F(PortalGlobalKeyMonitorTest, APortalThatNeverSaysWhenAKeyIsLetGoStillTakesLaterPresses)
{
    FakeDesktopPortal portal(bus.address(), {FakeDesktopPortal::shortcutsInterface});
    serveShortcuts(portal);
    auto monitor = makeMonitor();
    start(*monitor);
    ASSERT_TRUE(processEventsUntil([&] { return monitor->isBound(); }));
    const quint64 gap = quint64(PortalGlobalKeyMonitor::longestRepeatGap.count());

    // Held: the first activation and the repeats that follow it (600 ms, then 40 ms apart).
    portal.activate(sessionPath, "start-stop-session", 10'000);
    portal.activate(sessionPath, "start-stop-session", 10'600);
    portal.activate(sessionPath, "start-stop-session", 10'640);
    // Pressed again a few seconds later: a press, and so is the other key's.
    portal.activate(sessionPath, "start-stop-session", 14'000);
    portal.activate(sessionPath, "screenshot", 14'100);
    portal.activate(sessionPath, "screenshot", 14'100 + gap + 1);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 4; }));
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "r", "s", "s"}));

    // Once the portal has said that a key was let go, it is believed: an activation before the
    // release is the key held, however slowly it repeats.
    portal.deactivate(sessionPath, "expand-panel", 20'000);
    portal.activate(sessionPath, "expand-panel", 21'000);
    portal.activate(sessionPath, "expand-panel", 21'000 + 2 * gap);
    portal.deactivate(sessionPath, "expand-panel", 21'000 + 2 * gap + 10);
    portal.activate(sessionPath, "expand-panel", 30'000);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 6; }));
    EXPECT_EQ(receivedKeys(), (QStringList{"r", "r", "s", "s", "n", "n"}));
}

// Without a session bus (none in the environment, or one that cannot be reached) no portal can
// answer: the X11 grabs take the shortcuts at once, and the log says where they then work.
TEST_F(PortalGlobalKeyMonitorTest, WithoutASessionBusTheX11GrabsTakeOverAtOnce)
{
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/pallwyn-session-bus"), QStringLiteral("no bus"));
    ASSERT_FALSE(noBus.isConnected());
    WarningLog log;
    PortalGlobalKeyMonitor monitor([this] { return std::make_unique<FakeGlobalKeyMonitor>(x11Keys); }, noBus);
    start(monitor);
    ASSERT_TRUE(processEventsUntil([&] { return x11Keys->isRunning(); }));
    EXPECT_TRUE(monitor.usesFallback());
    EXPECT_EQ(x11Keys->grabbed, (QStringList{"r", "n", "s", "a"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("only while a window of an X11 program has the focus")).size(), 1)
        << log.lines().join(QLatin1Char('\n')).toStdString();
    monitor.stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("no bus"));
}
