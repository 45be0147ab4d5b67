#include "App/Workspace.h"

#include "Extensions/Storage.h"

#include <QDesktopServices>

namespace {
bool openWithDesktop(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
} // namespace

Workspace::Workspace(QObject *parent) : QObject(parent) {}

bool Workspace::openFolder(const QString &path) const
{
    if (path.isEmpty())
        return false;
    return opener()(QUrl::fromLocalFile(path));
}

bool Workspace::openSessionsFolder() const
{
    return openFolder(Storage::pallwynRoot() + QStringLiteral("/sessions"));
}

void Workspace::setOpener(Opener newOpener)
{
    opener() = newOpener ? std::move(newOpener) : Opener(openWithDesktop);
}

Workspace::Opener &Workspace::opener()
{
    static Opener current = openWithDesktop;
    return current;
}
