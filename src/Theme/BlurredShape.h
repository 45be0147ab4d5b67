#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A rounded rectangle (a circle when the radius is half its size) in one colour, blurred: the glow
// of the recording dot and the shadow of the dropdown cards. The shape is centred in the item; the
// item's implicit size leaves room for the blur, which reaches 1.5 blur radii beyond the shape
// (the blur radius is twice the Gaussian's standard deviation).
class BlurredShape : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal shapeWidth READ shapeWidth WRITE setShapeWidth NOTIFY shapeWidthChanged)
    Q_PROPERTY(qreal shapeHeight READ shapeHeight WRITE setShapeHeight NOTIFY shapeHeightChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)

public:
    explicit BlurredShape(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal shapeWidth() const { return m_shapeWidth; }
    void setShapeWidth(qreal width);
    qreal shapeHeight() const { return m_shapeHeight; }
    void setShapeHeight(qreal height);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);

    void paint(QPainter *painter) override;

    // The shape's coverage, blurred, in an image whose shape sits margin pixels from each edge.
    static QImage blurredCoverage(QSizeF shape, qreal cornerRadius, qreal blurRadius, qreal scale, int *margin);

signals:
    // Emitted on the main thread.
    void colorChanged();
    void shapeWidthChanged();
    void shapeHeightChanged();
    void cornerRadiusChanged();
    void blurRadiusChanged();

private:
    void updateShape();

    QColor m_color = Qt::black;
    qreal m_shapeWidth = 0;
    qreal m_shapeHeight = 0;
    qreal m_cornerRadius = 0;
    qreal m_blurRadius = 0;
    QImage m_cache;
    int m_cacheMargin = 0;
};
