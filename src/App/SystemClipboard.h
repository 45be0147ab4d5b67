#pragma once

#include "Platform/Pasteboard.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

// The clipboard as the views ask it, before a paste: does it hold an image? The answer comes from
// the application's Pasteboard (the system clipboard unless the composition set another one).
// Main thread only.
class SystemClipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SystemClipboard *create(QQmlEngine *, QJSEngine *);

    // The pasteboard behind the answers, for every engine made afterwards.
    static void setPasteboard(std::shared_ptr<Pasteboard> pasteboard);

    // True when a paste would find an image: image data, or an image file.
    Q_INVOKABLE bool hasImage() const;

private:
    explicit SystemClipboard(std::shared_ptr<Pasteboard> pasteboard);

    std::shared_ptr<Pasteboard> m_pasteboard;
};
