#pragma once

#include "Platform/TextClipboard.h"

// The desktop's clipboard through QClipboard. Needs a QGuiApplication.
class QtTextClipboard final : public TextClipboard
{
public:
    void setText(const QString &text) override;
};
