#include "App/PanelBackground.h"

#include <QPainter>

PanelBackground::PanelBackground(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PanelBackground::setFillColor(const QColor &color)
{
    if (color == m_fillColor)
        return;
    m_fillColor = color;
    emit appearanceChanged();
    update();
}

void PanelBackground::setBorder(const QColor &color, qreal width)
{
    if (color == m_borderColor && width == m_borderWidth)
        return;
    m_borderColor = color;
    m_borderWidth = width;
    emit appearanceChanged();
    update();
}

void PanelBackground::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit appearanceChanged();
    update();
}

void PanelBackground::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The border's centre line sits half its width inside the edge, so all of it stays visible.
    const qreal inset = m_borderWidth / 2;
    const QRectF shape = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max<qreal>(0, m_radius - inset);
    painter->setBrush(m_fillColor);
    painter->setPen(m_borderWidth > 0 ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
    painter->drawRoundedRect(shape, radius, radius);
}
