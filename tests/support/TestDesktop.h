#pragma once

#include "support/FakeCompositingMonitor.h"
#include "support/FakeSystemAppearance.h"

#include <QObject>

// The desktop for the QML tests: TestDesktop.setDark(true) switches its appearance, as the desktop
// portal would; TestDesktop.setCompositing(false) stops its compositing manager, where the test's
// main gave it one.
//
// And a mark queued behind the events posted so far, for a test that checks that something did
// not happen: once markDelivered(postMark()) holds, every report queued before the mark (the
// queued report of a press, a router's settling) has been delivered.
//
//   const mark = TestDesktop.postMark()
//   tryVerify(() => TestDesktop.markDelivered(mark))
//
// Main thread only.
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

    Q_INVOKABLE int postMark()
    {
        const int mark = ++m_marksPosted;
        QMetaObject::invokeMethod(this, [this, mark] { m_marksDelivered = mark; }, Qt::QueuedConnection);
        return mark;
    }
    Q_INVOKABLE bool markDelivered(int mark) const { return m_marksDelivered >= mark; }

private:
    FakeSystemAppearance *m_appearance;
    FakeCompositingMonitor *m_compositing;
    int m_marksPosted = 0;
    int m_marksDelivered = 0;
};
