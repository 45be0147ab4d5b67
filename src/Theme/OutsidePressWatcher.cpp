#include "Theme/OutsidePressWatcher.h"

#include <QCoreApplication>
#include <QMouseEvent>

OutsidePressWatcher::OutsidePressWatcher(QObject *parent) : QObject(parent) {}

OutsidePressWatcher::~OutsidePressWatcher()
{
    setActive(false);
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
    emit activeChanged();
}

void OutsidePressWatcher::setInsideWindow(QWindow *window)
{
    if (window == m_insideWindow)
        return;
    m_insideWindow = window;
    emit insideWindowChanged();
}

bool OutsidePressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // A press reaches its window first and the window's items after; the window's event is the
    // one to judge by.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *window = qobject_cast<QWindow *>(watched);
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (window && window != m_insideWindow && (button == Qt::LeftButton || button == Qt::RightButton))
            QMetaObject::invokeMethod(this, &OutsidePressWatcher::pressedOutside, Qt::QueuedConnection);
    }
    return false;
}
