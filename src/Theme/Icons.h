#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The image sources of the icons, for LucideIcon and SymbolIcon. Using it installs the icon image
// provider on the QML engine. Main thread only.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Icons *create(QQmlEngine *engine, QJSEngine *);

    // A Lucide icon by its id, in Lucide's own stroke, tinted color.
    Q_INVOKABLE QString lucideSource(const QString &id, const QColor &color) const;

    // The icon of a symbol name, its strokes as heavy as weight (Font.Light ... Font.Bold) makes
    // them, tinted color.
    Q_INVOKABLE QString symbolSource(const QString &name, const QColor &color, int weight) const;

    // The stroke width, in the icon's 24-unit box, that stands for a font weight.
    static qreal strokeWidthForWeight(int weight);

private:
    // Made by create() only, which has the engine to install the image provider on.
    Icons() = default;
};
