#include "Theme/Icons.h"

#include "Theme/LucideImageProvider.h"

#include <QFont>
#include <QQmlEngine>

Icons *Icons::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine && !engine->imageProvider(QLatin1String(LucideImageProvider::providerId)))
        engine->addImageProvider(QLatin1String(LucideImageProvider::providerId), new LucideImageProvider);
    return new Icons;
}

QString Icons::lucideSource(const QString &id, const QColor &color) const
{
    return LucideImageProvider::source(QStringLiteral("lucide"), id, color, 2);
}

QString Icons::symbolSource(const QString &name, const QColor &color, int weight) const
{
    return LucideImageProvider::source(QStringLiteral("symbol"), name, color, strokeWidthForWeight(weight));
}

qreal Icons::strokeWidthForWeight(int weight)
{
    // Lucide's 2 units is the regular weight; heavier weights thicken the strokes as a heavier
    // font thickens its stems.
    if (weight <= QFont::Light)
        return 1.5;
    if (weight < QFont::Medium)
        return 2;
    if (weight < QFont::DemiBold)
        return 2.25;
    if (weight < QFont::Bold)
        return 2.5;
    return 2.75;
}
