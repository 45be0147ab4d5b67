#include "Extensions/PatternDateFormatter.h"

PatternDateFormatter::PatternDateFormatter(QString pattern, QLocale locale)
    : m_pattern(std::move(pattern)), m_locale(std::move(locale))
{}

QString PatternDateFormatter::string(const QDateTime &date) const
{
    return m_locale.toString(date.toLocalTime(), m_pattern);
}
