#pragma once

#include "Platform/ScreenCapturer.h"

// What the completions of a screen capturer reported: how often they ran, and the last picture or
// error, for the capturer tests.
struct Capture
{
    int calls = 0;
    std::optional<QByteArray> png;
    std::exception_ptr error;
    // What the completion answers: whether it stored the picture.
    bool stores = true;
};

// A completion that records into capture, which must outlive it.
inline ScreenCapturer::Completion recordInto(Capture &capture)
{
    return [&capture](std::optional<QByteArray> png, std::exception_ptr error) {
        ++capture.calls;
        capture.png = std::move(png);
        capture.error = error;
        return capture.stores && capture.png.has_value();
    };
}
