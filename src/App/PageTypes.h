#pragma once

#include "Models/Export/ExportModel.h"
#include "Models/Pages/OnboardingModel.h"
#include "Models/Pages/OnboardingRules.h"
#include "Models/Pages/PageEnvironment.h"
#include "Models/Pages/PageFrameRules.h"
#include "Models/Pages/SettingsModel.h"
#include "Models/Pages/SettingsRules.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// The pages' C++ types as the views name them in QML. They live in pallwyn_core, which knows no
// QML; these declarations register them in the "Pallwyn" module.

// One a showing of the export page.
struct ExportModelForeign
{
    Q_GADGET
    QML_FOREIGN(ExportModel)
    QML_NAMED_ELEMENT(ExportModel)
};

// One a showing of the onboarding page.
struct OnboardingModelForeign
{
    Q_GADGET
    QML_FOREIGN(OnboardingModel)
    QML_NAMED_ELEMENT(OnboardingModel)
};

// One a showing of the settings page.
struct SettingsModelForeign
{
    Q_GADGET
    QML_FOREIGN(SettingsModel)
    QML_NAMED_ELEMENT(SettingsModel)
};

// The environment the composition made: PageEnvironment in QML is the shared one.
struct PageEnvironmentForeign
{
    Q_GADGET
    QML_FOREIGN(PageEnvironment)
    QML_NAMED_ELEMENT(PageEnvironment)
    QML_SINGLETON

public:
    static PageEnvironment *create(QQmlEngine *, QJSEngine *);
};

struct PageFrameRulesForeign
{
    Q_GADGET
    QML_FOREIGN(PageFrameRules)
    QML_NAMED_ELEMENT(PageFrameRules)
    QML_SINGLETON
};

struct SettingsRulesForeign
{
    Q_GADGET
    QML_FOREIGN(SettingsRules)
    QML_NAMED_ELEMENT(SettingsRules)
    QML_SINGLETON
};

struct OnboardingRulesForeign
{
    Q_GADGET
    QML_FOREIGN(OnboardingRules)
    QML_NAMED_ELEMENT(OnboardingRules)
    QML_SINGLETON
};
