#pragma once

#include "support/FakeSystemAppearance.h"

#include <QObject>

// The desktop's appearance for the QML tests: TestDesktop.setDark(true) switches it, as the
// desktop portal would.
class TestDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TestDesktop(FakeSystemAppearance *appearance) : m_appearance(appearance) {}
    Q_INVOKABLE void setDark(bool dark) { m_appearance->setDark(dark); }

private:
    FakeSystemAppearance *m_appearance;
};
