#pragma once

#include "Platform/CompositingMonitor.h"

// A compositing manager as a test starts and stops it: setCompositing() changes it and tells the
// receiver, as the selection's change would.
class FakeCompositingMonitor : public CompositingMonitor
{
public:
    explicit FakeCompositingMonitor(bool compositing = true) : m_compositing(compositing) {}

    bool isCompositing() const override { return m_compositing; }
    void setChangeHandler(ChangeHandler handler) override { m_handler = std::move(handler); }

    void setCompositing(bool compositing)
    {
        m_compositing = compositing;
        if (m_handler)
            m_handler();
    }

private:
    bool m_compositing;
    ChangeHandler m_handler;
};
