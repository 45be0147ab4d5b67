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
    // Qt hands the mask to the window system in device pixels, rounding each rectangle's edges to
    // the nearest device pixel, and a kept device pixel that the window does not draw shows black.
    // So a pixel is kept only when the centre of each device pixel it may become lies inside the
    // corner's circle. The one nearest the corner is the one to test: at a whole ratio it lies
    // half a device pixel in from the pixel's outer edges; at another ratio an edge may round
    // inwards by up to half a device pixel, so that centre lies anywhere from the outer corner in,
    // and the outer corner itself is tested.
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1);
    const bool wholeRatio = ratio == std::round(ratio);
    const qreal inset = wholeRatio ? 0.5 / ratio : 0;
    // The pixels cut from the left and the right of row y. Rows at least a radius from the top and
    // the bottom edge keep every pixel.
    const auto cutAt = [radius, inset](int y) {
        const qreal above = radius - (y + inset);
        if (above <= 0)
            return 0;
        const qreal reach = std::sqrt(radius * radius - above * above);
        return int(std::ceil(radius - reach - inset));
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
