#pragma once

#include "Platform/SystemAppearance.h"

// The desktop's appearance as a test sets it: setDark() changes it and tells the receiver, as the
// desktop's own change notice would.
class FakeSystemAppearance : public SystemAppearance
{
public:
    explicit FakeSystemAppearance(bool dark = false) : m_dark(dark) {}

    bool prefersDark() const override { return m_dark; }
    void setChangeHandler(ChangeHandler handler) override { m_handler = std::move(handler); }

    void setDark(bool dark)
    {
        m_dark = dark;
        if (m_handler)
            m_handler();
    }

private:
    bool m_dark;
    ChangeHandler m_handler;
};
