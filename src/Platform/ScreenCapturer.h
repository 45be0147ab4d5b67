#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// A still image of the display that shows the floating panel, taken without the mouse cursor and
// without any window of this application, at the display's device pixel ratio. The Linux backends
// grab the X11 screen, or ask the desktop portal on a Wayland desktop, with the application's
// windows hidden for the grab; tests use a fake.
class ScreenCapturer
{
public:
    // The failures that the person is told of: a capture ends with an Error of this domain and one
    // of these codes. Any other error, and no picture, end it silently.
    static inline const QString errorDomain = QStringLiteral("ScreenCapturer");
    enum class Failure {
        // The desktop was asked and took no picture: the person refused or cancelled.
        notTaken = 1,
        // The desktop offers no way to take one.
        unavailable = 2,
    };

    virtual ~ScreenCapturer() = default;

    // Runs on the main thread exactly once, after capture() has returned: the image as PNG data;
    // or no data (and no error) when there is no display to capture; or the error that stopped the
    // capture (an Error, or whatever the backend threw) with no data. A capture that yields an
    // empty picture, or a picture that cannot be encoded, counts as no data.
    // Returns whether it stored the picture. A backend whose picture is a file of the desktop's
    // removes that file only then: where storing failed, the person's only copy stays.
    using Completion = std::function<bool(std::optional<QByteArray> png, std::exception_ptr error)>;

    // Called on the main thread. The slow steps (the grab's wait, the PNG encoding) leave it; the
    // completion comes back to it.
    virtual void capture(Completion done) = 0;
};
