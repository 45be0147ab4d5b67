#include "Models/Pages/SettingsRules.h"

#include "Models/AudioSource.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {

QVariantMap segment(const QVariant &value, const char *label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), QString::fromUtf8(label)}};
}

QVariantMap choice(const QString &value, const QString &title, const QString &icon)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("title"), title}, {QStringLiteral("icon"), icon}};
}

} // namespace

QString SettingsRules::shortModelName(const QString &model) const
{
    QString name = model;
    name.remove(QStringLiteral("openai_whisper-"));
    name.replace(QStringLiteral("distil-whisper_distil-"), QStringLiteral("distil-"));
    return name;
}

SettingsRules::ModelStatus SettingsRules::modelStatus(bool isModelLoaded, bool isModelLoading,
                                                      const QString &modelError) const
{
    if (isModelLoaded)
        return ModelStatus::ready;
    if (isModelLoading)
        return ModelStatus::loading;
    // The views cannot tell an empty text from none, and a failure always says something.
    if (!modelError.isEmpty())
        return ModelStatus::error;
    return ModelStatus::notLoaded;
}

QString SettingsRules::modelStatusLabel(ModelStatus status) const
{
    switch (status) {
    case ModelStatus::ready:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Ready"));
    case ModelStatus::loading:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Loading..."));
    case ModelStatus::error:
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Error"));
    case ModelStatus::notLoaded:
        break;
    }
    return QStringLiteral(QT_TRANSLATE_NOOP("L", "Not Loaded"));
}

QVariantList SettingsRules::layoutSegments() const
{
    return {segment(QStringLiteral("horizontal"), QT_TRANSLATE_NOOP("L", "Horizontal")),
            segment(QStringLiteral("vertical"), QT_TRANSLATE_NOOP("L", "Vertical"))};
}

QVariantList SettingsRules::themeSegments() const
{
    // The theme manager's choice is a number in this order: system, dark, light.
    return {segment(0, QT_TRANSLATE_NOOP("L", "System")), segment(1, QT_TRANSLATE_NOOP("L", "Dark")),
            segment(2, QT_TRANSLATE_NOOP("L", "Light"))};
}

QVariantList SettingsRules::captureModeSegments() const
{
    return {segment(rawValue(AudioCaptureMode::micOnly), QT_TRANSLATE_NOOP("L", "Microphone")),
            segment(rawValue(AudioCaptureMode::deviceOnly), QT_TRANSLATE_NOOP("L", "Device")),
            segment(rawValue(AudioCaptureMode::both), QT_TRANSLATE_NOOP("L", "Both (Beta)"))};
}

QString SettingsRules::captureModeCaption(const QString &mode) const
{
    if (mode == rawValue(AudioCaptureMode::deviceOnly))
        return QStringLiteral(QT_TRANSLATE_NOOP("L", "Captures system/device audio only"));
    if (mode == rawValue(AudioCaptureMode::both))
        return QString::fromUtf8(QT_TRANSLATE_NOOP("L", "Captures mic + device audio — experimental, may have rough edges"));
    return QStringLiteral(QT_TRANSLATE_NOOP("L", "Captures microphone audio only"));
}

bool SettingsRules::showsAudioInput(const QString &mode) const
{
    return mode != rawValue(AudioCaptureMode::deviceOnly);
}

QString SettingsRules::interfaceLanguageName(const QString &code) const
{
    return code == QLatin1String("zh-Hans") ? QStringLiteral("中文") : QStringLiteral("English");
}

QString SettingsRules::transcriptionLanguageName(const QString &code, const QString &appLanguage) const
{
    const bool chineseInterface = appLanguage == QLatin1String("zh-Hans");
    if (code == QLatin1String("zh"))
        return chineseInterface ? QStringLiteral("中文（测试版）") : QStringLiteral("Chinese (Experimental)");
    return chineseInterface ? QStringLiteral("英文") : QStringLiteral("English");
}

QVariantList SettingsRules::interfaceLanguageChoices(const QStringList &codes, const QString &current) const
{
    QVariantList choices;
    for (const QString &code : codes)
        choices.append(choice(code, interfaceLanguageName(code), code == current ? QStringLiteral("checkmark") : QString()));
    return choices;
}

QVariantList SettingsRules::transcriptionLanguageChoices(const QStringList &codes, const QString &current,
                                                         const QString &appLanguage) const
{
    QVariantList choices;
    for (const QString &code : codes)
        choices.append(choice(code, transcriptionLanguageName(code, appLanguage),
                              code == current ? QStringLiteral("checkmark") : QString()));
    return choices;
}

QVariantList SettingsRules::terminalChoices(const QStringList &installed) const
{
    QVariantList choices;
    for (const QString &terminal : installed)
        choices.append(choice(terminal, terminal, QStringLiteral("terminal")));
    return choices;
}

QString SettingsRules::microphoneTriggerText(std::optional<uint32_t> selectedDeviceID,
                                             const std::vector<AudioDeviceManager::AudioDevice> &inputDevices,
                                             const std::optional<AudioDeviceManager::AudioDevice> &selectedDevice)
{
    if (selectedDeviceID) {
        for (const AudioDeviceManager::AudioDevice &device : inputDevices)
            if (device.id == *selectedDeviceID)
                return device.name;
        return QCoreApplication::translate("L", "No input devices");
    }
    // With nothing chosen, the manager's device in effect is the default input when that is
    // listed, and the first listed device otherwise: the device to name in brackets.
    const QString systemDefault = QCoreApplication::translate("L", "System Default");
    if (!selectedDevice)
        return systemDefault;
    return systemDefault + QStringLiteral(" (") + selectedDevice->name + QLatin1Char(')');
}
