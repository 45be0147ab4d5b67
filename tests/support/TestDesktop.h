#pragma once

#include "support/FakeCompositingMonitor.h"
#include "support/FakeSystemAppearance.h"

#include <QObject>

// The desktop for the QML tests: TestDesktop.setDark(true) switches its appearance, as the desktop
// portal would; TestDesktop.setCompositing(false) stops its compositing manager, where the test's
// main gave it one.
class TestDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TestDesktop(FakeSystemAppearance *appearance, FakeCompositingMonitor *compositing = nullptr)
        : m_appearance(appearance), m_compositing(compositing)
    {
    }
    Q_INVOKABLE void setDark(bool dark) { m_appearance->setDark(dark); }
    Q_INVOKABLE void setCompositing(bool compositing)
    {
        if (m_compositing)
            m_compositing->setCompositing(compositing);
    }

private:
    FakeSystemAppearance *m_appearance;
    FakeCompositingMonitor *m_compositing;
};
