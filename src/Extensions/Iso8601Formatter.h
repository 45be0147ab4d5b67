#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Internet date and time in UTC with whole seconds, as "2026-03-05T14:30:45Z".
// Stateless, so one instance serves every thread.
class Iso8601Formatter
{
public:
    QString string(const QDateTime &date) const;
    // The date of a text in the written form (a numeric UTC offset is accepted in place of "Z");
    // nothing for any other text.
    std::optional<QDateTime> date(const QString &text) const;
    // The current time as text.
    QString now() const;
};
