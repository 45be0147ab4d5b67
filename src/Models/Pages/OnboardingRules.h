#pragma once

#include <QObject>
#include <QString>

// The choices the onboarding page makes from the model-loading state and the languages. Labels
// come back as their English wording, which the page looks up (context "L"). Stateless; any thread.
class OnboardingRules : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)

public:
    using QObject::QObject;

    int totalSteps() const { return 3; }

    // The text beside the progress bar: below 0.3 the download, below 0.6 the loading, then
    // almost ready.
    Q_INVOKABLE QString modelProgressLabel(double progress) const;
    // The progress as a whole percentage, the fraction dropped: 0.999 is 99%.
    Q_INVOKABLE QString progressPercentText(double progress) const;
    // The primary button's label on a step: "Get Started"; "Continue" once the model has loaded,
    // "Downloading..." (beside a spinner) until then; "Start Using Pallwyn".
    Q_INVOKABLE QString primaryButtonLabel(int step, bool isModelLoaded) const;
    Q_INVOKABLE bool primaryButtonWaits(int step, bool isModelLoaded) const { return step == 1 && !isModelLoaded; }

    // The transcription language that finishing ties to the interface language picked: Chinese
    // gives "zh", any other stays as it is.
    Q_INVOKABLE QString transcriptionLanguageFor(const QString &appLanguage) const;
};
