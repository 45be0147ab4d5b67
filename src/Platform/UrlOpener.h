#pragma once

#include <QUrl>

// Hands a URL to the desktop: a folder's file URL opens the file manager there, any other URL the
// application registered for its scheme. The Linux backend is QDesktopServices (xdg-open); tests use
// a fake that records the URLs.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // Returns false when the desktop has nothing to open the URL with, or the opener could not be
    // started; what the opened application does afterwards is not reported. Thread: main.
    virtual bool openUrl(const QUrl &url) = 0;
};
