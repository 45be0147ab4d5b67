#pragma once

#include <functional>

// The desktop's light or dark appearance, which the theme follows while the user's choice is
// "system". The Linux backend asks the desktop portal and falls back to the colours of the
// application's palette; tests use a scripted fake. Main thread only.
class SystemAppearance
{
public:
    virtual ~SystemAppearance() = default;

    // True when the desktop is dark now; false when it is light or says nothing either way.
    virtual bool prefersDark() const = 0;

    // Called on the main thread whenever the desktop's appearance may have changed; the receiver
    // asks prefersDark() again. One handler at a time: setting one replaces the last. The handler
    // is never called after the appearance object is destroyed.
    using ChangeHandler = std::function<void()>;
    virtual void setChangeHandler(ChangeHandler handler) = 0;
};
