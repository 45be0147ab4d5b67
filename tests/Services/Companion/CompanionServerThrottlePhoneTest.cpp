// The paired phone through the wrong-code lock-outs, on a manual clock with the default policy (10
// wrong codes in a minute lock a peer out for a minute, 100 in ten minutes refuse everyone for ten
// minutes): an address that has sent the right code answers to its own wrong codes only.
#include "Services/Companion/CompanionServerThrottle.h"
#include "support/ManualClock.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Code
{
    std::chrono::milliseconds after; // since the code before it
    QString address;
    bool right = false;
};

QList<Code> rightCodeFrom(const QString &address)
{
    return {{0ms, address, true}};
}

// count wrong codes, `interval` apart, from the addresses that `address` makes of 1, 2, 3...
QList<Code> wrongCodes(int count, std::chrono::milliseconds interval, const std::function<QString(int)> &address)
{
    QList<Code> codes;
    for (int i = 1; i <= count; ++i)
        codes.append({interval, address(i)});
    return codes;
}

QList<Code> wrongCodesFrom(const QString &address, int count)
{
    return wrongCodes(count, 1s, [address](int) { return address; });
}

// Twenty addresses, each of a network of its own, sending in turn.
QString twentyNetworks(int i)
{
    return QStringLiteral("2001:db8:%1::9").arg(100 + i % 20);
}

struct Case
{
    const char *behaviour;
    QList<Code> codes;
    std::chrono::milliseconds thenAfter; // since the last code
    QStringList refused;
    QStringList served;
};

// The right code as the server gives it: only from an address that is not refused.
void send(CompanionServerThrottle &throttle, const Code &code)
{
    if (!code.right)
        throttle.recordFailure(code.address);
    else if (!throttle.isRefused(code.address))
        throttle.recordSuccess(code.address);
}

TEST(CompanionServerThrottlePhoneTest, AnAddressThatSentTheRightCodeAnswersToItsOwnWrongCodesOnly)
{
    const QString phone4 = QStringLiteral("192.0.2.200");
    const QString phone6 = QStringLiteral("2001:db8:1:2::1");
    const QString neighbour6 = QStringLiteral("2001:db8:1:2::66");
    const QString newcomer = QStringLiteral("198.51.100.1");
    const QList<Case> cases{
        {"100 wrong codes from 20 networks refuse a newcomer, not the phones that sent the right code",
         rightCodeFrom(phone4) + rightCodeFrom(phone6) + wrongCodes(100, 1s, twentyNetworks), 0ms,
         {newcomer, twentyNetworks(1), "2001:db8:1:2::2"},
         {phone4, "::ffff:192.0.2.200", phone6, "2001:DB8:1:2:0:0:0:1"}},
        {"a newcomer is refused for the ten minutes", rightCodeFrom(phone4) + wrongCodes(100, 1s, twentyNetworks),
         599999ms, {newcomer}, {phone4}},
        {"ten wrong codes from the phone's /64 lock out the /64 but not the phone",
         rightCodeFrom(phone6) + wrongCodesFrom(neighbour6, 10), 0ms,
         {neighbour6, "2001:db8:1:2::2"}, {phone6, "2001:db8:1:3::1"}},
        {"nor the phone among the link-local addresses, which share one /64",
         rightCodeFrom("fe80::1") + wrongCodesFrom("fe80::2", 10), 0ms, {"fe80::2", "fe80::3"}, {"fe80::1"}},
        {"the right code comes too late from an address already refused",
         wrongCodesFrom(neighbour6, 10) + rightCodeFrom(phone6), 0ms, {phone6}, {}},
        {"ten wrong codes from the phone lock out the phone alone, not its /64",
         rightCodeFrom(phone6) + wrongCodesFrom(phone6, 10), 0ms, {phone6}, {neighbour6}},
        {"for a minute", rightCodeFrom(phone6) + wrongCodesFrom(phone6, 10), 59999ms, {phone6}, {}},
        {"and then the phone is served again", rightCodeFrom(phone6) + wrongCodesFrom(phone6, 10), 60s, {}, {phone6}},
        {"nine wrong codes from the phone are not enough", rightCodeFrom(phone4) + wrongCodesFrom(phone4, 9), 0ms,
         {}, {phone4}},
        {"the first right code starts the phone's count afresh",
         wrongCodesFrom(phone4, 9) + rightCodeFrom(phone4) + wrongCodesFrom(phone4, 9), 0ms, {}, {phone4}},
        // Else whoever shares the phone's address could guess on without end between its requests.
        {"a later right code does not start it again",
         rightCodeFrom(phone4) + wrongCodesFrom(phone4, 9) + rightCodeFrom(phone4) + wrongCodesFrom(phone4, 1), 0ms,
         {phone4}, {}},
        {"nor does it for an IPv6 phone",
         rightCodeFrom(phone6) + wrongCodesFrom(phone6, 5) + rightCodeFrom(phone6) + wrongCodesFrom(phone6, 5), 0ms,
         {phone6}, {neighbour6}},
        {"the phone's wrong codes count towards no one else's limit",
         rightCodeFrom(phone4) + wrongCodes(100, 7s, [&](int) { return phone4; }), 0ms, {}, {newcomer}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.behaviour);
        ManualClock clock;
        CompanionServerThrottle throttle(clock, {});
        for (const Code &code : c.codes) {
            clock.advance(code.after);
            send(throttle, code);
        }
        clock.advance(c.thenAfter);
        for (const QString &address : c.refused)
            EXPECT_TRUE(throttle.isRefused(address)) << address.toStdString();
        for (const QString &address : c.served)
            EXPECT_FALSE(throttle.isRefused(address)) << address.toStdString();
    }
}

const char *nameOf(CompanionServerThrottle::Refusal refusal)
{
    switch (refusal) {
    case CompanionServerThrottle::Refusal::none:
        return "none";
    case CompanionServerThrottle::Refusal::peerLockedOut:
        return "peer locked out";
    case CompanionServerThrottle::Refusal::everyoneLockedOut:
        return "everyone locked out";
    }
    return "?";
}

// What a refusal and a lock-out are logged as: the lock-out of everyone, or of the counter that the
// address answers to (its /64, or the phone's own address).
TEST(CompanionServerThrottlePhoneTest, ARefusalSaysWhichLockOutItIs)
{
    ManualClock clock;
    CompanionServerThrottle throttle(clock, {3, 60s, 60s, 5, 600s});
    const auto refusal = [&](const char *address) { return std::string(nameOf(throttle.refusal(address))); };
    throttle.recordSuccess("2001:db8:1:2::1");
    for (int i = 0; i < 3; ++i)
        throttle.recordFailure("2001:db8:1:2::66");
    EXPECT_EQ(refusal("2001:db8:1:2::7"), "peer locked out");
    EXPECT_EQ(throttle.counterOf("2001:db8:1:2::7").toStdString(), "2001:db8:1:2::/64");
    EXPECT_EQ(refusal("2001:db8:1:2::1"), "none");
    EXPECT_EQ(throttle.counterOf("2001:db8:1:2:0::1").toStdString(), "2001:db8:1:2::1");

    for (const char *address : {"192.0.2.1", "192.0.2.2"})
        throttle.recordFailure(address);
    EXPECT_EQ(refusal("192.0.2.3"), "everyone locked out");
    EXPECT_EQ(refusal("2001:db8:1:2::1"), "none");

    for (int i = 0; i < 3; ++i)
        throttle.recordFailure("2001:db8:1:2::1");
    EXPECT_EQ(refusal("2001:db8:1:2::1"), "peer locked out");
}

} // namespace
