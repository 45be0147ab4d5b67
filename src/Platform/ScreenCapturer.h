#pragma once

#include <QByteArray>
#include <exception>
#include <functional>
#include <optional>

// A still image of the display that shows the floating panel, taken without the mouse cursor and
// without any window of this application, at the display's device pixel ratio. The Linux backend
// grabs the X11 screen with the application's windows hidden for the grab; tests use a fake.
class ScreenCapturer
{
public:
    virtual ~ScreenCapturer() = default;

    // Runs on the main thread exactly once, after capture() has returned: the image as PNG data;
    // or no data (and no error) when there is no display to capture; or the error that stopped the
    // capture (an Error, or whatever the backend threw) with no data. A capture that yields an
    // empty picture, or a picture that cannot be encoded, counts as no data.
    using Completion = std::function<void(std::optional<QByteArray> png, std::exception_ptr error)>;

    // Called on the main thread. The slow steps (the grab's wait, the PNG encoding) leave it; the
    // completion comes back to it.
    virtual void capture(Completion done) = 0;
};
