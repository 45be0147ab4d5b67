#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The desktop's file manager for the pill: shows a folder to the user. Main thread only.
class Workspace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Hands a URL to the desktop; false when nothing could open it.
    using Opener = std::function<bool(const QUrl &url)>;

    explicit Workspace(QObject *parent = nullptr);

    // Opens the folder at path in the file manager. An empty path opens nothing.
    Q_INVOKABLE bool openFolder(const QString &path) const;
    // Opens the storage root's "sessions" folder.
    Q_INVOKABLE bool openSessionsFolder() const;

    // What opens URLs for every workspace: the desktop's services unless replaced (tests record).
    static void setOpener(Opener opener);

private:
    static Opener &opener();
};
