#pragma once

#include "Models/AppState.h"
#include "Models/Pill/AudioDevicePickerModel.h"
#include "Models/Pill/PillRouter.h"
#include "Models/Pill/PillRules.h"
#include "Models/Pill/RenameSheetModel.h"
#include "Models/Stream/StreamViewModel.h"
#include "Models/Stream/TranscriptModel.h"

#include <QtQml/qqml.h>

// The core's state and view models as the pill's QML sees them (they live in the QtCore-only core,
// so they are registered here, in the QML module).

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

struct PillRouterForeign
{
    Q_GADGET
    QML_FOREIGN(PillRouter)
    QML_NAMED_ELEMENT(PillRouter)
};

struct PillRulesForeign
{
    Q_GADGET
    QML_FOREIGN(PillRules)
    QML_NAMED_ELEMENT(PillRules)
    QML_SINGLETON
};

struct StreamViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(StreamViewModel)
    QML_NAMED_ELEMENT(StreamViewModel)
};

struct TranscriptModelForeign
{
    Q_GADGET
    QML_FOREIGN(TranscriptModel)
    QML_NAMED_ELEMENT(TranscriptModel)
    QML_UNCREATABLE("Made by its stream view model.")
};

struct RenameSheetModelForeign
{
    Q_GADGET
    QML_FOREIGN(RenameSheetModel)
    QML_NAMED_ELEMENT(RenameSheetModel)
};

struct AudioDevicePickerModelForeign
{
    Q_GADGET
    QML_FOREIGN(AudioDevicePickerModel)
    QML_NAMED_ELEMENT(AudioDevicePickerModel)
};
