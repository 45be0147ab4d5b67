#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// A fixed pattern in a fixed locale, in the local time zone. Never changed after construction,
// so it may be used from several threads at once.
class PatternDateFormatter
{
public:
    PatternDateFormatter(QString pattern, QLocale locale);

    QString string(const QDateTime &date) const;

private:
    const QString m_pattern;
    const QLocale m_locale;
};
