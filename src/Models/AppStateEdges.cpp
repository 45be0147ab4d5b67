// The storage-root change and the coding-agent launch: thin calls into the classes that do the work.
#include "Models/AppState.h"

QString AppState::changeStorageRoot(const QString &newRoot)
{
    Q_UNUSED(newRoot);
    return QStringLiteral("Changing the storage root is not available in this build.");
}

void AppState::openSessionInFinder() {}

void AppState::openSessionInClaudeCode() {}

void AppState::openTerminal(const QString &folder)
{
    Q_UNUSED(folder);
}
