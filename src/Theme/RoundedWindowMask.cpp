#include "Theme/RoundedWindowMask.h"

#include "Theme/DesktopCompositing.h"

#include <QPlatformSurfaceEvent>

#include <algorithm>
#include <cmath>

RoundedWindowMask::RoundedWindowMask(QObject *parent) : QObject(parent)
{
    connect(DesktopCompositing::shared(), &DesktopCompositing::activeChanged, this, &RoundedWindowMask::apply);
}

void RoundedWindowMask::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
        // The window this no longer follows keeps no cut of a size it may leave.
        if (m_applied.cut)
            m_window->setMask(QRegion());
    }
    m_window = window;
    m_applied = {};
    if (window) {
        window->installEventFilter(this);
        connect(window, &QWindow::widthChanged, this, &RoundedWindowMask::apply);
        connect(window, &QWindow::heightChanged, this, &RoundedWindowMask::apply);
        // On another screen the window may count its pixels by another ratio.
        connect(window, &QWindow::screenChanged, this, &RoundedWindowMask::apply);
    }
    apply();
    emit windowChanged();
}

void RoundedWindowMask::setCornerRadius(qreal radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    apply();
    emit cornerRadiusChanged();
}

bool RoundedWindowMask::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    // A new native window has no cut of its own yet.
    if (event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
        applyAnew();
    return false;
}

void RoundedWindowMask::applyAnew()
{
    m_applied = {};
    apply();
}

void RoundedWindowMask::apply()
{
    if (!m_window)
        return;
    Applied wanted;
    if (!DesktopCompositing::shared()->isActive() && m_cornerRadius > 0)
        wanted = {true, m_window->size(), m_cornerRadius, m_window->devicePixelRatio()};
    if (wanted == m_applied)
        return;
    m_applied = wanted;
    // The window counts in its own coordinates; Qt turns the region into the device pixels the
    // window system counts.
    m_window->setMask(wanted.cut ? roundedRegion(wanted.size, wanted.radius, wanted.devicePixelRatio) : QRegion());
}

QRegion RoundedWindowMask::roundedRegion(QSize size, qreal radius, qreal devicePixelRatio)
{
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return {};
    radius = std::clamp<qreal>(radius, 0, std::min(width, height) / 2.0);
    // The window system keeps or cuts each pixel of the mask as a square of device pixels, and a
    // kept device pixel that the window does not draw shows black. So a pixel is kept only when
    // the centre of its outermost device pixel, the one nearest the corner, lies inside the
    // corner's circle: half a device pixel from the pixel's outer edges.
    const qreal halfDevicePixel = 0.5 / std::max<qreal>(devicePixelRatio, 1);
    // The pixels cut from the left and the right of row y. Rows at least a radius from the top and
    // the bottom edge keep every pixel.
    const auto cutAt = [radius, halfDevicePixel](int y) {
        const qreal above = radius - (y + halfDevicePixel);
        if (above <= 0)
            return 0;
        const qreal reach = std::sqrt(radius * radius - above * above);
        return int(std::ceil(radius - reach - halfDevicePixel));
    };
    QRegion region;
    const int cornerRows = std::min(int(std::ceil(radius)), height / 2);
    for (int y = 0; y < cornerRows; ++y) {
        const int cut = cutAt(y);
        region += QRect(cut, y, width - 2 * cut, 1);
        region += QRect(cut, height - 1 - y, width - 2 * cut, 1);
    }
    region += QRect(0, cornerRows, width, height - 2 * cornerRows);
    return region;
}
