#pragma once

#include "Services/Audio/AudioDeviceManager.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

// The choices the settings page makes from the state it shows. Labels come back as their English
// wording, which is also their key: the page looks them up (context "L") as it draws, so that they
// follow the interface language. Stateless; any thread.
class SettingsRules : public QObject
{
    Q_OBJECT

public:
    // The speech model's status beside the engine, first match wins: loaded, loading, failed, none.
    enum class ModelStatus { ready, loading, error, notLoaded };
    Q_ENUM(ModelStatus)

    using QObject::QObject;

    // The model's name without "openai_whisper-", and with "distil-" for "distil-whisper_distil-";
    // any other name as it is.
    Q_INVOKABLE QString shortModelName(const QString &model) const;

    Q_INVOKABLE ModelStatus modelStatus(bool isModelLoaded, bool isModelLoading, const QString &modelError) const;
    Q_INVOKABLE QString modelStatusLabel(ModelStatus status) const;

    // The segments of the three segmented controls, in order: each a map of "value" (the layout's
    // and the capture mode's stored text; the theme's number in the theme manager) and "label"
    // (its key).
    Q_INVOKABLE QVariantList layoutSegments() const;
    Q_INVOKABLE QVariantList themeSegments() const;
    Q_INVOKABLE QVariantList captureModeSegments() const;
    // The caption under the capture mode, by the mode's stored text.
    Q_INVOKABLE QString captureModeCaption(const QString &mode) const;
    // The Audio Input section is there unless only system audio is recorded.
    Q_INVOKABLE bool showsAudioInput(const QString &mode) const;

    // The names of the languages, shown as they are: the interface language's in its own script;
    // the transcription language's in the interface language.
    Q_INVOKABLE QString interfaceLanguageName(const QString &code) const;
    Q_INVOKABLE QString transcriptionLanguageName(const QString &code, const QString &appLanguage) const;

    // The rows of the language and terminal cards, in list order: maps of "value", "title" (shown
    // as it is) and "icon" (a symbol name; empty keeps the icon's column empty). The languages mark
    // the one held with a check mark; the terminals all show the terminal symbol and no mark.
    Q_INVOKABLE QVariantList interfaceLanguageChoices(const QStringList &codes, const QString &current) const;
    Q_INVOKABLE QVariantList transcriptionLanguageChoices(const QStringList &codes, const QString &current,
                                                          const QString &appLanguage) const;
    Q_INVOKABLE QVariantList terminalChoices(const QStringList &installed) const;

    // The microphone picker's trigger, already looked up: with no device chosen, "System Default"
    // with the device in effect in brackets (the default input when listed, else the manager's
    // device in effect); with one chosen, its name, or "No input devices" when it is not listed.
    static QString microphoneTriggerText(std::optional<uint32_t> selectedDeviceID,
                                         const std::vector<AudioDeviceManager::AudioDevice> &inputDevices,
                                         const std::optional<AudioDeviceManager::AudioDevice> &selectedDevice);
};
