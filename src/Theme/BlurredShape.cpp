#include "Theme/BlurredShape.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>
#include <vector>

namespace {
// One pass of a box blur of the given radius along rows (horizontal) or columns, on 8-bit coverage.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const int window = 2 * radius + 1;
    std::vector<int> source(length);
    for (int line = 0; line < lines; ++line) {
        auto pixel = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(line)[i] : image.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[i] = pixel(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? source[i] : 0;
        for (int i = 0; i < length; ++i) {
            pixel(i) = uchar(sum / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            sum += (entering < length ? source[entering] : 0) - (leaving >= 0 ? source[leaving] : 0);
        }
    }
}

// Three box blurs of this radius come close to a Gaussian of standard deviation sigma.
int boxRadiusForSigma(qreal sigma)
{
    // The ideal width of each of three boxes is sqrt(12 sigma^2 / 3 + 1).
    return int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
}
}

BlurredShape::BlurredShape(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    for (auto changed : {&BlurredShape::colorChanged, &BlurredShape::shapeWidthChanged,
                         &BlurredShape::shapeHeightChanged, &BlurredShape::cornerRadiusChanged,
                         &BlurredShape::blurRadiusChanged})
        connect(this, changed, this, &BlurredShape::updateShape);
}

void BlurredShape::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
}

void BlurredShape::setShapeWidth(qreal width)
{
    if (qFuzzyCompare(width, m_shapeWidth))
        return;
    m_shapeWidth = width;
    emit shapeWidthChanged();
}

void BlurredShape::setShapeHeight(qreal height)
{
    if (qFuzzyCompare(height, m_shapeHeight))
        return;
    m_shapeHeight = height;
    emit shapeHeightChanged();
}

void BlurredShape::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
}

void BlurredShape::setBlurRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_blurRadius))
        return;
    m_blurRadius = radius;
    emit blurRadiusChanged();
}

void BlurredShape::updateShape()
{
    const qreal reach = 1.5 * m_blurRadius;
    setImplicitSize(m_shapeWidth + 2 * reach, m_shapeHeight + 2 * reach);
    m_cache = QImage();
    update();
}

QImage BlurredShape::blurredCoverage(QSizeF shape, qreal cornerRadius, qreal blurRadius, qreal scale, int *margin)
{
    const qreal sigma = blurRadius / 2 * scale;
    const int boxRadius = boxRadiusForSigma(sigma);
    *margin = 3 * boxRadius + 1;
    const QSize shapePixels(int(std::ceil(shape.width() * scale)), int(std::ceil(shape.height() * scale)));
    QImage coverage(shapePixels + QSize(2 * *margin, 2 * *margin), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(*margin, *margin, shape.width() * scale, shape.height() * scale),
                                cornerRadius * scale, cornerRadius * scale);
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(coverage, boxRadius, true);
        boxBlur(coverage, boxRadius, false);
    }
    return coverage;
}

void BlurredShape::paint(QPainter *painter)
{
    if (m_shapeWidth <= 0 || m_shapeHeight <= 0)
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    if (m_cache.isNull()) {
        const QImage coverage = blurredCoverage({m_shapeWidth, m_shapeHeight}, m_cornerRadius, m_blurRadius,
                                                scale, &m_cacheMargin);
        m_cache = QImage(coverage.size(), QImage::Format_ARGB32_Premultiplied);
        m_cache.fill(Qt::transparent);
        QPainter tint(&m_cache);
        tint.drawImage(0, 0, coverage);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(m_cache.rect(), m_color);
    }
    const QPointF shapeOrigin((width() - m_shapeWidth) / 2, (height() - m_shapeHeight) / 2);
    const QRectF target(shapeOrigin - QPointF(m_cacheMargin / scale, m_cacheMargin / scale),
                        QSizeF(m_cache.size()) / scale);
    painter->drawImage(target, m_cache);
}
