#pragma once

#include "Platform/DesktopPressMonitor.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

// Watches, while active, every left and right mouse press, and reports the ones outside the
// dropdown card by pressedOutside, queued: the report comes after the press has been delivered,
// and the press is never taken, so the click still does what it would have done without the card.
//
// Presses in this application's windows are its own mouse events: one outside insideWindow (the
// card's window) counts. Presses on the rest of the desktop (other applications, the desktop
// itself) come from the desktop press monitor, when the program has installed one: one outside
// insideArea (the card itself, in screen coordinates) and outside this application's other windows
// counts; a press on this application's windows is left to its own mouse event, which arrives in
// the order the window system delivers it. Main thread only.
//
// On a desktop where the press monitor cannot see the presses in other programs (a Wayland desktop,
// whose X display shows only the X11 programs), the program says so in its log once at start-up
// (as it turns setFocusLossCounts on), and the application losing the focus (the panel, or
// whichever of its windows had it, loses it and none of its windows takes it) counts as a press
// outside too: a click in another program takes the focus from it.
class OutsidePressWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QWindow *insideWindow READ insideWindow WRITE setInsideWindow NOTIFY insideWindowChanged)
    Q_PROPERTY(QRectF insideArea READ insideArea WRITE setInsideArea NOTIFY insideAreaChanged)

public:
    using MonitorFactory = std::function<std::unique_ptr<DesktopPressMonitor>()>;

    explicit OutsidePressWatcher(QObject *parent = nullptr);
    ~OutsidePressWatcher() override;

    // How every watcher made afterwards sees presses on the rest of the desktop; the program sets it
    // once at start-up. Without it (in tests, say) only this application's presses count.
    static void setDesktopPressMonitorFactory(MonitorFactory factory);
    // Whether, for every watcher, the application losing the focus counts as a press outside;
    // off unless the program turns it on. Turning it on says so in the log.
    static void setFocusLossCounts(bool counts);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QWindow *insideWindow() const { return m_insideWindow; }
    void setInsideWindow(QWindow *window);
    QRectF insideArea() const { return m_insideArea; }
    void setInsideArea(const QRectF &area);

signals:
    // Emitted on the main thread.
    void activeChanged();
    void insideWindowChanged();
    void insideAreaChanged();
    // Queued after a press outside the card.
    void pressedOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void desktopPressed(QPoint position);
    void focusWindowChanged(QWindow *focusWindow);
    bool isOverOwnWindow(QPoint position) const;
    void reportLater();

    bool m_active = false;
    QPointer<QWindow> m_insideWindow;
    QRectF m_insideArea;
    std::unique_ptr<DesktopPressMonitor> m_desktopMonitor;
};
