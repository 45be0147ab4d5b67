#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// One layer of the floating panel's rounded background, sized by the panel: a fill (the material
// under the tint, or the tint itself) or the hairline border drawn over the content. The corners
// are rounded by the panel's corner radius.
class PanelBackground : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius READ radius NOTIFY appearanceChanged)

public:
    explicit PanelBackground(QQuickItem *parent = nullptr);

    QColor fillColor() const { return m_fillColor; }
    QColor borderColor() const { return m_borderColor; }
    qreal radius() const { return m_radius; }
    qreal borderWidth() const { return m_borderWidth; }

    void setFillColor(const QColor &color);
    void setBorder(const QColor &color, qreal width);
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void appearanceChanged();

private:
    QColor m_fillColor = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_radius = 0;
};
