#pragma once

#include "Platform/TextClipboard.h"

#include <QStringList>

// A clipboard that keeps every text put on it; `text` is what it holds now.
class FakeTextClipboard final : public TextClipboard
{
public:
    void setText(const QString &newText) override
    {
        text = newText;
        writes.append(newText);
    }

    QString text;
    QStringList writes;
};
