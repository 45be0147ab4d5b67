#include "Platform/Qt/OwnWindowsHider.h"

#include <QGuiApplication>

namespace {
// Qt's xcb backend maps a window without giving it the focus while this property is set.
const char *const showWithoutActivating = "_q_showWithoutActivating";
} // namespace

void OwnWindowsHider::hide()
{
    QWindow *focusWindow = QGuiApplication::focusWindow();
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (!window->isVisible())
            continue;
        m_hidden.push_back({window, window == focusWindow});
        window->hide();
    }
}

void OwnWindowsHider::showAgain()
{
    for (const HiddenWindow &hidden : m_hidden) {
        QWindow *window = hidden.window;
        if (!window || window->isVisible())
            continue;
        const QVariant previous = window->property(showWithoutActivating);
        window->setProperty(showWithoutActivating, !hidden.hadFocus);
        window->show();
        window->setProperty(showWithoutActivating, previous);
        if (hidden.hadFocus)
            window->requestActivate();
    }
    m_hidden.clear();
}
