#include "Models/Pages/OnboardingRules.h"

#include <QCoreApplication>
#include <cmath>

QString OnboardingRules::modelProgressLabel(double progress) const
{
    if (progress < 0.3)
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Downloading model..."));
    if (progress < 0.6)
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Loading speech engine..."));
    return QStringLiteral(QT_TRANSLATE_NOOP("L", "Almost ready..."));
}

QString OnboardingRules::progressPercentText(double progress) const
{
    return QString::number(static_cast<long long>(std::trunc(progress * 100))) + QLatin1Char('%');
}

QString OnboardingRules::transcriptionLanguageFor(const QString &appLanguage) const
{
    return appLanguage == QLatin1String("zh-Hans") ? QStringLiteral("zh") : appLanguage;
}

QString OnboardingRules::primaryButtonLabel(int step, bool isModelLoaded) const
{
    switch (step) {
    case 0:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Get Started"));
    case 1:
        return isModelLoaded ? QStringLiteral(QT_TRANSLATE_NOOP("L", "Continue"))
                             : QStringLiteral(QT_TRANSLATE_NOOP("L", "Downloading..."));
    default:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Start Using Pallwyn"));
    }
}
