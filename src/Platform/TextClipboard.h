#pragma once

#include <QString>

// The clipboard as the export page writes it: plain text in place of whatever it held. The
// backend is QClipboard; tests use a fake that keeps the text.
//
// Thread: the main thread only.
class TextClipboard
{
public:
    virtual ~TextClipboard() = default;

    // Clears the clipboard and puts text on it as plain text (an empty text included).
    virtual void setText(const QString &text) = 0;
};
