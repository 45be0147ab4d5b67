#include "Extensions/DateFormatters.h"

const Iso8601Formatter &iso8601Formatter()
{
    static const Iso8601Formatter formatter;
    return formatter;
}

const DateFormatter &displayTimestampFormatter()
{
    static const DateFormatter formatter(QStringLiteral("h:mm AP"), QLocale::system());
    return formatter;
}

const DateFormatter &sessionDateFormatter()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd_HHmmss"), QLocale::c());
    return formatter;
}
