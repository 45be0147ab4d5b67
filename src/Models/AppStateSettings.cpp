// The persisted settings: read once at construction (never written back then, so a value that is
// rejected stays in the store until the setting is next assigned), written on every assignment.
#include "Models/AppState.h"

#include "Extensions/UserDefaults.h"

namespace {

const QString layoutModeKey = QStringLiteral("layoutMode");
const QString appLanguageKey = QStringLiteral("appLanguage");
const QString selectedLanguageKey = QStringLiteral("selectedLanguage");
const QString audioCaptureModeKey = QStringLiteral("audioCaptureMode");
const QString preferredTerminalKey = QStringLiteral("preferredTerminal");
const QString hasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");

// The stored text, or nothing when the key is absent or holds something that is no text (a list
// or a group in the settings file): such a value reads as the default.
std::optional<QString> storedText(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Booleans are kept as "true" / "false" in the settings file; any other value reads as false.
bool storedFlag(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

void store(const QString &key, const QString &value)
{
    userDefaults()->setValue(key, value);
}

} // namespace

void AppState::readSettings()
{
    const auto defaults = userDefaults();
    m_layoutMode = storedText(*defaults, layoutModeKey) == rawValue(LayoutMode::vertical) ? LayoutMode::vertical
                                                                                          : LayoutMode::horizontal;

    const QString language = storedText(*defaults, appLanguageKey).value_or(QStringLiteral("en"));
    m_appLanguage = supportedLanguages().contains(language) ? language : QStringLiteral("en");

    m_selectedLanguage = storedText(*defaults, selectedLanguageKey).value_or(QStringLiteral("en"));

    m_audioCaptureMode = audioCaptureModeFromRaw(storedText(*defaults, audioCaptureModeKey).value_or(QString()))
                             .value_or(AudioCaptureMode::micOnly);

    const QVariant terminal = defaults->value(preferredTerminalKey);
    if (m_environment.appRegistry)
        m_preferredTerminal = preferredTerminalAtStart(terminal, *m_environment.appRegistry);
    else
        m_preferredTerminal = PreferredTerminal::terminal; // nothing is installed

    m_showOnboarding = !storedFlag(*defaults, hasCompletedOnboardingKey);
}

void AppState::setLayoutMode(LayoutMode mode)
{
    store(layoutModeKey, rawValue(mode));
    if (mode == m_layoutMode)
        return;
    m_layoutMode = mode;
    emit layoutModeChanged();
}

void AppState::setLayoutModeRaw(const QString &raw)
{
    setLayoutMode(layoutModeFromRaw(raw).value_or(LayoutMode::horizontal));
}

void AppState::setAppLanguage(const QString &language)
{
    store(appLanguageKey, language);
    if (language == m_appLanguage)
        return;
    m_appLanguage = language;
    emit appLanguageChanged(language);
}

void AppState::setSelectedLanguage(const QString &language)
{
    store(selectedLanguageKey, language);
    if (language == m_selectedLanguage)
        return;
    m_selectedLanguage = language;
    emit selectedLanguageChanged();
}

void AppState::setAudioCaptureMode(AudioCaptureMode mode)
{
    store(audioCaptureModeKey, rawValue(mode));
    if (mode == m_audioCaptureMode)
        return;
    m_audioCaptureMode = mode;
    emit audioCaptureModeChanged();
}

void AppState::setAudioCaptureModeRaw(const QString &raw)
{
    if (const std::optional<AudioCaptureMode> mode = audioCaptureModeFromRaw(raw))
        setAudioCaptureMode(*mode);
}

void AppState::setPreferredTerminal(PreferredTerminal terminal)
{
    store(preferredTerminalKey, rawValue(terminal));
    if (terminal == m_preferredTerminal)
        return;
    m_preferredTerminal = terminal;
    emit preferredTerminalChanged();
}

void AppState::setPreferredTerminalRaw(const QString &terminal)
{
    if (const std::optional<PreferredTerminal> chosen = preferredTerminalFromRaw(terminal))
        setPreferredTerminal(*chosen);
}
