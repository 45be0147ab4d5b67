#include "Theme/OutsidePressWatcher.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <algorithm>

Q_LOGGING_CATEGORY(lcOutsidePress, "com.pallwyn.app.OutsidePressWatcher")

namespace {
OutsidePressWatcher::MonitorFactory &monitorFactory()
{
    static OutsidePressWatcher::MonitorFactory factory;
    return factory;
}

bool &focusLossCounts()
{
    static bool counts = false;
    return counts;
}
}

OutsidePressWatcher::OutsidePressWatcher(QObject *parent) : QObject(parent) {}

OutsidePressWatcher::~OutsidePressWatcher()
{
    setActive(false);
}

void OutsidePressWatcher::setDesktopPressMonitorFactory(MonitorFactory factory)
{
    monitorFactory() = std::move(factory);
}

void OutsidePressWatcher::setFocusLossCounts(bool counts)
{
    if (counts && !focusLossCounts())
        qCInfo(lcOutsidePress, "Presses in other programs cannot be seen on this desktop: a dropdown list closes when "
                               "Pallwyn loses the focus instead");
    focusLossCounts() = counts;
}

void OutsidePressWatcher::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (QCoreApplication *application = QCoreApplication::instance()) {
        if (active)
            application->installEventFilter(this);
        else
            application->removeEventFilter(this);
    }
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (active)
            connect(gui, &QGuiApplication::focusWindowChanged, this,
                    &OutsidePressWatcher::focusWindowChanged);
        else
            disconnect(gui, &QGuiApplication::focusWindowChanged, this,
                       &OutsidePressWatcher::focusWindowChanged);
    }
    if (active && monitorFactory()) {
        m_desktopMonitor = monitorFactory()();
        // The monitor belongs to this watcher, so its handler cannot outlive it.
        if (m_desktopMonitor && !m_desktopMonitor->start([this](QPoint position) { desktopPressed(position); }))
            m_desktopMonitor.reset();
    } else {
        m_desktopMonitor.reset();
    }
    emit activeChanged();
}

void OutsidePressWatcher::setInsideWindow(QWindow *window)
{
    if (window == m_insideWindow)
        return;
    m_insideWindow = window;
    emit insideWindowChanged();
}

void OutsidePressWatcher::setInsideArea(const QRectF &area)
{
    if (area == m_insideArea)
        return;
    m_insideArea = area;
    emit insideAreaChanged();
}

bool OutsidePressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // A press reaches its window first and the window's items after; the window's event is the
    // one to judge by.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *window = qobject_cast<QWindow *>(watched);
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (window && window != m_insideWindow && (button == Qt::LeftButton || button == Qt::RightButton))
            reportLater();
    }
    return false;
}

void OutsidePressWatcher::desktopPressed(QPoint position)
{
    if (m_insideArea.contains(position) || isOverOwnWindow(position))
        return;
    reportLater();
}

// Qt tells of the focus leaving the application only once no window of it takes the focus back, so
// a move between its own windows (the panel, the card) is no loss.
void OutsidePressWatcher::focusWindowChanged(QWindow *focusWindow)
{
    if (focusLossCounts() && !focusWindow)
        reportLater();
}

// The card's window is not counted: around the card it lets presses through to what lies beneath.
// A press on another window of this application is left to that window's own mouse event: counted
// here too, it could close the card before the trigger's tap has seen it open, and the tap would
// open it again. The window's place is asked of the window system, as a window embedded in another
// program's (the tray icon's) knows its place only inside that one.
bool OutsidePressWatcher::isOverOwnWindow(QPoint position) const
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [&](const QWindow *window) {
        return window != m_insideWindow && window->isVisible()
               && QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(position);
    });
}

void OutsidePressWatcher::reportLater()
{
    QMetaObject::invokeMethod(this, &OutsidePressWatcher::pressedOutside, Qt::QueuedConnection);
}
