#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QJSEngine;
class QQmlEngine;

// The elapsed time of the narrow vertical pill: a number over a short unit that grows with the
// time (seconds, then minutes, then hours with one decimal).
class TimerFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Reading
    {
        QString value;
        QString unit;
    };
    // Looks up the label of an English text; called on the caller's thread, before the call returns.
    using Localizer = std::function<QString(const QString &english)>;

    // Up to 59 s: the seconds over localizer("sec"); up to 3599 s: the whole minutes over
    // localizer("min"); from 3600 s: the hours with one decimal ("%.1f") over localizer("hr").
    static Reading adaptiveTimerUnit(qint64 seconds, const Localizer &localizer);

    // For QML, which looks the unit label up itself: the value, and the English unit label.
    Q_INVOKABLE QString value(qint64 seconds) const;
    Q_INVOKABLE QString unitLabel(qint64 seconds) const;
};
