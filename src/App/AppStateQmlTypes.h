#pragma once

#include "Models/AppState.h"

#include <QtQml/qqml.h>

// The application state and the services the pages reach through it, as QML names them. They
// live in the QtCore-only core and are made by the application, so they are registered here,
// uncreatable.

struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("The application state is made by the application.")
};

struct CompanionServerForeign
{
    Q_GADGET
    QML_FOREIGN(CompanionServer)
    QML_NAMED_ELEMENT(CompanionServer)
    QML_UNCREATABLE("Owned by the application state.")
};

struct TranscriptionServiceForeign
{
    Q_GADGET
    QML_FOREIGN(TranscriptionService)
    QML_NAMED_ELEMENT(TranscriptionService)
    QML_UNCREATABLE("Owned by the application state.")
};

struct AudioDeviceManagerForeign
{
    Q_GADGET
    QML_FOREIGN(AudioDeviceManager)
    QML_NAMED_ELEMENT(AudioDeviceManager)
    QML_UNCREATABLE("Owned by the application state.")
};
