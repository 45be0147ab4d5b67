#include "Theme/TimerFormat.h"

#include <QCoreApplication>

namespace {
constexpr qint64 secondsPerMinute = 60;
constexpr qint64 secondsPerHour = 3600;

// The unit labels, by their English wording, as the translation tables know them.
const char *const secondsLabel = QT_TRANSLATE_NOOP("L", "sec");
const char *const minutesLabel = QT_TRANSLATE_NOOP("L", "min");
const char *const hoursLabel = QT_TRANSLATE_NOOP("L", "hr");

QString unchanged(const QString &english)
{
    return english;
}
}

TimerFormat::Reading TimerFormat::adaptiveTimerUnit(qint64 seconds, const Localizer &localizer)
{
    if (seconds < secondsPerMinute)
        return {QString::number(seconds), localizer(QString::fromLatin1(secondsLabel))};
    if (seconds < secondsPerHour)
        return {QString::number(seconds / secondsPerMinute), localizer(QString::fromLatin1(minutesLabel))};
    return {QString::asprintf("%.1f", double(seconds) / secondsPerHour), localizer(QString::fromLatin1(hoursLabel))};
}

QString TimerFormat::value(qint64 seconds) const
{
    return adaptiveTimerUnit(seconds, unchanged).value;
}

QString TimerFormat::unitLabel(qint64 seconds) const
{
    return adaptiveTimerUnit(seconds, unchanged).unit;
}
