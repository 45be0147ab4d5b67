#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Watches, while active, every left and right mouse press that reaches any window of the
// application, and reports the ones outside insideWindow (the dropdown card) by pressedOutside,
// queued: the report comes after the press has been delivered, and the press is never taken, so
// the click still does what it would have done without the card. Main thread only.
//
// Presses in other applications are not seen: X11 tells a program only of presses in its own
// windows, unless it grabs the pointer, which would take the click away from its target.
class OutsidePressWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QWindow *insideWindow READ insideWindow WRITE setInsideWindow NOTIFY insideWindowChanged)

public:
    explicit OutsidePressWatcher(QObject *parent = nullptr);
    ~OutsidePressWatcher() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QWindow *insideWindow() const { return m_insideWindow; }
    void setInsideWindow(QWindow *window);

signals:
    // Emitted on the main thread.
    void activeChanged();
    void insideWindowChanged();
    // Queued after a press outside insideWindow.
    void pressedOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_active = false;
    QPointer<QWindow> m_insideWindow;
};
