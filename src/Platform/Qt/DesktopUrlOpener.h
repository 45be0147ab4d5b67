#pragma once

#include "Platform/UrlOpener.h"

// URLs opened by the desktop through QDesktopServices (xdg-open on a Linux desktop). Needs the
// application's QGuiApplication.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
