#pragma once

#include "support/FakeSystemAppearance.h"

#include <QObject>

// The desktop's appearance for the QML tests: TestDesktop.setDark(true) switches it, as the
// desktop portal would.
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
    explicit TestDesktop(FakeSystemAppearance *appearance) : m_appearance(appearance) {}
    Q_INVOKABLE void setDark(bool dark) { m_appearance->setDark(dark); }

    Q_INVOKABLE int postMark()
    {
        const int mark = ++m_marksPosted;
        QMetaObject::invokeMethod(this, [this, mark] { m_marksDelivered = mark; }, Qt::QueuedConnection);
        return mark;
    }
    Q_INVOKABLE bool markDelivered(int mark) const { return m_marksDelivered >= mark; }

private:
    FakeSystemAppearance *m_appearance;
    int m_marksPosted = 0;
    int m_marksDelivered = 0;
};
