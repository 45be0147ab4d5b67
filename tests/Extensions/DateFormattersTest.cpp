/*
 * Checks the shared date formatters: the ISO 8601 one writes UTC with whole seconds and reads only
 * that form or an offset form, the session one ignores the default locale, the display one shows a
 * 12-hour time, and an accessor yields the same object on every thread.
 */
#include "Extensions/DateFormatters.h"

#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TEST(DateFormatters, iso8601WritesUtcWithWholeSeconds)
{
    const QDateTime moment(QDate(2026, 3, 5), QTime(14, 30, 45, 678), QTimeZone::utc());
    EXPECT_EQ(iso8601Formatter().string(moment), QStringLiteral("2026-03-05T14:30:45Z"));
    // An offset of 7200 seconds is +02:00, so 16:30:45 there is 14:30:45 UTC.
    const QDateTime east(QDate(2026, 3, 5), QTime(16, 30, 45), QTimeZone(7200));
    EXPECT_EQ(iso8601Formatter().string(east), QStringLiteral("2026-03-05T14:30:45Z"));
}

TEST(DateFormatters, iso8601ReadsItsOwnFormOnly)
{
    const QDateTime expected(QDate(2026, 3, 5), QTime(14, 30, 45), QTimeZone::utc());
    EXPECT_EQ(iso8601Formatter().date(QStringLiteral("2026-03-05T14:30:45Z")), expected);
    EXPECT_EQ(iso8601Formatter().date(QStringLiteral("2026-03-05T16:30:45+02:00")), expected);
    // Rejected: date alone, space for T, month 13, fractional seconds, no zone.
    for (const char *bad : {"", "yesterday", "2026-03-05", "2026-03-05 14:30:45Z", "2026-13-05T14:30:45Z",
                            "2026-03-05T14:30:45.5Z", "2026-03-05T14:30:45"})
        EXPECT_EQ(iso8601Formatter().date(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(DateFormatters, sessionDateIgnoresTheUsersLocale)
{
    // Copies the current default so the locale change does not leak into later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime local(QDate(2026, 3, 5), QTime(14, 30, 45), QTimeZone::systemTimeZone());
    EXPECT_EQ(sessionDateFormatter().string(local), QStringLiteral("2026-03-05_143045"));
    QLocale::setDefault(saved);
}

TEST(DateFormatters, displayShowsHoursAndMinutes)
{
    const QDateTime local(QDate(2026, 3, 5), QTime(14, 30, 45), QTimeZone::systemTimeZone());
    const QString shown = displayTimestampFormatter().string(local);
    // 14:30 is expected to show as 2:30.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("2:30"))) << shown.toStdString();
}

TEST(DateFormatters, areSharedAcrossThreads)
{
    const Iso8601Formatter *fromThread = nullptr;
    QThread *thread = QThread::create([&] { fromThread = &iso8601Formatter(); });
    thread->start();
    const Iso8601Formatter *here = &iso8601Formatter();
    thread->wait();
    delete thread;
    // Equal addresses mean one shared instance, not one per thread.
    EXPECT_EQ(fromThread, here);
}

} // namespace
