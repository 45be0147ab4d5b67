// Wrong pair codes on a manual clock: the lock-out of one peer (an IPv4 address, or the /64 of an
// IPv6 address) and the limit across all peers, with the default policy: 10 wrong codes in a
// minute lock a peer out for a minute; 100 in any ten minutes refuse everyone for ten minutes.
#include "Services/Companion/CompanionServerThrottle.h"
#include "support/ManualClock.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct WrongCode
{
    std::chrono::milliseconds after; // since the wrong code before it
    QString address;
};

// count wrong codes, `interval` apart, from the addresses that `address` makes of 1, 2, 3...
QList<WrongCode> spread(int count, std::chrono::milliseconds interval, const std::function<QString(int)> &address)
{
    QList<WrongCode> codes;
    for (int i = 1; i <= count; ++i)
        codes.append({i == 1 ? 0ms : interval, address(i)});
    return codes;
}

QList<WrongCode> fromOne(int count, std::chrono::milliseconds interval, const QString &address)
{
    return spread(count, interval, [address](int) { return address; });
}

QString ipv4(int host)
{
    return QStringLiteral("192.0.2.%1").arg(host);
}

// A /64 of its own for each number.
QString ipv6Network(int network)
{
    return QStringLiteral("2001:db8:%1::1").arg(network, 0, 16);
}

struct Case
{
    const char *behaviour;
    QList<WrongCode> wrongCodes;
    std::chrono::milliseconds thenAfter; // since the last wrong code
    QStringList refused;
    QStringList served;
};

TEST(CompanionServerThrottleTest, WrongCodesLockOutTheirPeerAndPastTheOverallLimitEveryone)
{
    const QString fresh4 = QStringLiteral("198.51.100.1");
    const QString fresh6 = QStringLiteral("2001:db8:ffff::1");
    const QList<Case> cases{
        {"ten from one IPv4 address lock it out, also in its IPv4-mapped form; its neighbour is served",
         fromOne(10, 1s, ipv4(7)), 0ms, {ipv4(7), "::ffff:192.0.2.7"}, {ipv4(8)}},
        {"the lock-out lasts a minute", fromOne(10, 1s, ipv4(7)), 59999ms, {ipv4(7)}, {}},
        {"and then ends", fromOne(10, 1s, ipv4(7)), 60s, {}, {ipv4(7)}},
        {"nine are not enough", fromOne(9, 1s, ipv4(7)), 0ms, {}, {ipv4(7)}},
        {"a wrong code a minute old is forgotten", fromOne(9, 1s, ipv4(7)) + QList<WrongCode>{{52s, ipv4(7)}}, 0ms, {},
         {ipv4(7)}},
        {"ten from ten addresses of one /64 lock out the whole /64, not the next one",
         spread(10, 1s, [](int i) { return QStringLiteral("2001:db8:1:2::%1").arg(i); }), 0ms,
         {"2001:db8:1:2::ffff", "2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:DB8:1:2:0:0:0:1"},
         {"2001:db8:1:3::1", ipv4(1)}},
        {"IPv4 addresses count one by one", spread(10, 1s, ipv4), 0ms, {}, {ipv4(1), ipv4(10)}},
        {"100 from 100 /64s within ten minutes refuse everyone", spread(100, 6s, ipv6Network), 0ms,
         {fresh4, fresh6, ipv6Network(1)}, {}},
        {"for ten minutes", spread(100, 6s, ipv6Network), 599999ms, {fresh4, fresh6}, {}},
        {"and then serve everyone again", spread(100, 6s, ipv6Network), 600s, {}, {fresh4, fresh6, ipv6Network(1)}},
        {"99 leave everyone served", spread(99, 6s, ipv6Network), 0ms, {}, {fresh4, fresh6}},
        {"the window slides: when the 100th comes, the first has left it",
         spread(100, 6061ms, [](int i) { return QStringLiteral("203.0.113.%1").arg(i); }), 0ms, {}, {fresh4}},
        {"IPv4 addresses count towards the overall limit too",
         spread(100, 1s, [](int i) { return QStringLiteral("10.0.%1.%2").arg(i / 9).arg(i % 9); }), 0ms,
         {fresh4}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.behaviour);
        ManualClock clock;
        CompanionServerThrottle throttle(clock, {});
        for (const WrongCode &code : c.wrongCodes) {
            clock.advance(code.after);
            throttle.recordFailure(code.address);
        }
        clock.advance(c.thenAfter);
        for (const QString &address : c.refused)
            EXPECT_TRUE(throttle.isRefused(address)) << address.toStdString();
        for (const QString &address : c.served)
            EXPECT_FALSE(throttle.isRefused(address)) << address.toStdString();
    }
}

// The server logs a lock-out once, when it starts: the failure that starts it says so.
TEST(CompanionServerThrottleTest, TheFailureThatStartsALockOutSaysWhich)
{
    ManualClock clock;
    CompanionServerThrottle throttle(clock, {3, 60s, 60s, 5, 600s});
    QList<std::pair<bool, bool>> started;
    for (const char *address : {"192.0.2.1", "192.0.2.1", "192.0.2.1", "192.0.2.2", "192.0.2.3"}) {
        const CompanionServerThrottle::Lockouts lockouts = throttle.recordFailure(address);
        started.append({lockouts.peer, lockouts.everyone});
    }
    EXPECT_EQ(started, (QList<std::pair<bool, bool>>{{false, false}, {false, false}, {true, false}, {false, false},
                                                     {false, true}}));
}

TEST(CompanionServerThrottleTest, APeerIsNamedByItsAddressOrItsSlash64)
{
    const QList<std::pair<QString, QString>> cases{
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const auto &[address, peer] : cases)
        EXPECT_EQ(CompanionServerThrottle::peerOf(address), peer) << address.toStdString();
}

} // namespace
