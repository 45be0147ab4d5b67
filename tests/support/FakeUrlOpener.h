#pragma once

#include "Platform/UrlOpener.h"

#include <QList>

// Records the URLs it is asked to open; answers with `opens`.
class FakeUrlOpener : public UrlOpener
{
public:
    bool opens = true;
    QList<QUrl> opened;

    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return opens;
    }
};
