#include "Extensions/DateFormatter.h"

DateFormatter::DateFormatter(QString pattern, QLocale locale)
    : m_pattern(std::move(pattern)), m_locale(std::move(locale))
{}

QString DateFormatter::string(const QDateTime &date) const
{
    return m_locale.toString(date.toLocalTime(), m_pattern);
}
