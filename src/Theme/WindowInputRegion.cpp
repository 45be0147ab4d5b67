#include "Theme/WindowInputRegion.h"

#include "Platform/WindowHints.h"

#include <QPlatformSurfaceEvent>

WindowInputRegion::WindowInputRegion(QObject *parent) : QObject(parent) {}

void WindowInputRegion::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    apply();
    emit windowChanged();
}

void WindowInputRegion::setRegion(const QRectF &region)
{
    if (region == m_region)
        return;
    m_region = region;
    apply();
    emit regionChanged();
}

bool WindowInputRegion::eventFilter(QObject *watched, QEvent *event)
{
    // The native window is made as the window is first shown, before it is mapped: the region
    // holds from the first press on.
    if (watched == m_window && event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
        apply();
    return false;
}

void WindowInputRegion::apply()
{
    // Whole points only: a press on the card's last partial pixel still counts as on the card.
    if (m_window && m_window->handle())
        WindowHints::limitInputTo(m_window, m_region.toAlignedRect());
}
