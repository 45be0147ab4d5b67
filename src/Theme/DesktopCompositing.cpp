#include "Theme/DesktopCompositing.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace {
DesktopCompositing *&sharedInstance()
{
    static DesktopCompositing *instance = nullptr;
    return instance;
}
}

DesktopCompositing::DesktopCompositing(std::unique_ptr<CompositingMonitor> monitor, QObject *parent)
    : QObject(parent), m_monitor(std::move(monitor))
{
    if (!m_monitor)
        return;
    m_active = m_monitor->isCompositing();
    // The monitor belongs to this object, so its handler cannot outlive it.
    m_monitor->setChangeHandler([this] { follow(); });
}

DesktopCompositing::~DesktopCompositing()
{
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

DesktopCompositing *DesktopCompositing::shared()
{
    if (!sharedInstance())
        makeShared(nullptr);
    return sharedInstance();
}

void DesktopCompositing::makeShared(std::unique_ptr<CompositingMonitor> monitor)
{
    if (sharedInstance())
        return;
    // Lives for the whole process, as the theme does.
    sharedInstance() = new DesktopCompositing(std::move(monitor), QCoreApplication::instance());
}

DesktopCompositing *DesktopCompositing::create(QQmlEngine *, QJSEngine *)
{
    DesktopCompositing *compositing = shared();
    QJSEngine::setObjectOwnership(compositing, QJSEngine::CppOwnership);
    return compositing;
}

void DesktopCompositing::follow()
{
    const bool active = m_monitor->isCompositing();
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
}
