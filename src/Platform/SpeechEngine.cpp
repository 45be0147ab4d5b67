#include "Platform/SpeechEngine.h"

QString modelStateDescription(ModelState state)
{
    switch (state) {
    case ModelState::unloading: return QStringLiteral("Unloading");
    case ModelState::unloaded: return QStringLiteral("Unloaded");
    case ModelState::loading: return QStringLiteral("Loading");
    case ModelState::loaded: return QStringLiteral("Loaded");
    case ModelState::specializing: return QStringLiteral("Specializing");
    case ModelState::specialized: return QStringLiteral("Specialized");
    case ModelState::downloading: return QStringLiteral("Downloading");
    case ModelState::downloaded: return QStringLiteral("Downloaded");
    }
    return {};
}
