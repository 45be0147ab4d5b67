#include "Platform/Qt/QtTextClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtTextClipboard::setText(const QString &text)
{
    // setText replaces every format the clipboard held with this one text.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
