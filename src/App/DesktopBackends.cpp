#include "App/DesktopBackends.h"

#include "Platform/DBus/PortalGlobalKeyMonitor.h"
#include "Platform/DBus/PortalScreenCapturer.h"
#include "Platform/X11/X11ScreenCapturer.h"
#include "Platform/X11/XcbDesktopPressMonitor.h"
#include "Platform/X11/XcbGlobalKeyMonitor.h"
#include "Theme/OutsidePressWatcher.h"

DesktopBackends::DesktopBackends(bool isWayland) : m_isWayland(isWayland) {}

std::shared_ptr<ScreenCapturer> DesktopBackends::makeScreenCapturer() const
{
    if (m_isWayland)
        return std::make_shared<PortalScreenCapturer>();
    return std::make_shared<X11ScreenCapturer>();
}

std::unique_ptr<GlobalKeyMonitor> DesktopBackends::makeGlobalKeyMonitor() const
{
    if (m_isWayland)
        return std::make_unique<PortalGlobalKeyMonitor>(
            [] { return std::make_unique<XcbGlobalKeyMonitor>(); });
    return std::make_unique<XcbGlobalKeyMonitor>();
}

void DesktopBackends::setUpOutsidePresses() const
{
    // A dropdown card closes on a press anywhere on the desktop, in other programs too.
    OutsidePressWatcher::setDesktopPressMonitorFactory(
        [] { return std::make_unique<XcbDesktopPressMonitor>(); });
    OutsidePressWatcher::setFocusLossCounts(m_isWayland);
}
