#pragma once

#include "Platform/CompositingMonitor.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

// Whether the desktop composes windows, for the windows that leave room around what they draw (a
// dropdown card's shadow) or draw translucent areas: while no compositing manager runs, what they
// leave transparent shows black, so they leave no room and draw opaque. Follows the compositing
// manager as it starts or stops. Without a monitor (the program makes one with makeShared; tests
// need not) the desktop counts as composing. The QML singleton is the shared one. Main thread only.
class DesktopCompositing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit DesktopCompositing(std::unique_ptr<CompositingMonitor> monitor, QObject *parent = nullptr);
    ~DesktopCompositing() override;

    // The one of the application, made on first use (without a monitor unless makeShared() made it).
    static DesktopCompositing *shared();
    // Makes the shared one following monitor; does nothing when it exists already. Call before
    // anything reads it.
    static void makeShared(std::unique_ptr<CompositingMonitor> monitor);
    // The QML singleton: the shared one, owned by C++.
    static DesktopCompositing *create(QQmlEngine *, QJSEngine *);

    bool isActive() const { return m_active; }

signals:
    // Emitted on the main thread.
    void activeChanged();

private:
    void follow();

    std::unique_ptr<CompositingMonitor> m_monitor;
    bool m_active = true;
};
