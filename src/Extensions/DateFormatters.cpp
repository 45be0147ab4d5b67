#include "Extensions/DateFormatters.h"

const Iso8601Formatter &iso8601Formatter()
{
    static const Iso8601Formatter formatter;
    return formatter;
}

const PatternDateFormatter &displayTimestampFormatter()
{
    static const PatternDateFormatter formatter(QStringLiteral("h:mm AP"), QLocale::system());
    return formatter;
}

const PatternDateFormatter &sessionDateFormatter()
{
    static const PatternDateFormatter formatter(QStringLiteral("yyyy-MM-dd_HHmmss"), QLocale::c());
    return formatter;
}
