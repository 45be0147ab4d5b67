#include "Models/Pages/OnboardingModel.h"

#include "Extensions/Storage.h"
#include "Extensions/UserDefaults.h"
#include "Models/Pages/OnboardingRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantMap>

namespace {

QVariantMap slide(const char *icon, const QString &title, const QString &description)
{
    return {{QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("title"), title},
            {QStringLiteral("description"), description}};
}

QString L(const char *key)
{
    return QCoreApplication::translate("L", key);
}

} // namespace

OnboardingModel::OnboardingModel(QObject *parent)
    : QObject(parent), m_languageWatcher([this] { emit featureSlidesChanged(); }, this)
{
}

OnboardingModel::~OnboardingModel() = default;

void OnboardingModel::setEnvironment(PageEnvironment *environment)
{
    if (environment == m_environment)
        return;
    m_environment = environment;
    emit environmentChanged();
}

void OnboardingModel::setAppState(AppState *appState)
{
    if (appState == m_appState)
        return;
    m_appState = appState;
    if (appState && m_selectedLanguage.isEmpty())
        setSelectedLanguage(appState->appLanguage());
    emit appStateChanged();
}

void OnboardingModel::setStorageRootDisplay(const QString &display)
{
    if (display == m_storageRootDisplay)
        return;
    m_storageRootDisplay = display;
    emit featureSlidesChanged();
}

QVariantList OnboardingModel::featureSlides() const
{
    return {
        slide("waveform", L("Voice Transcription"),
              L("On-device AI captures speech in real time — yours and your screen's.")),
        slide("character.cursor.ibeam", L("Inline Notes"), L("Type quick thoughts without leaving your workflow.")),
        slide("camera.viewfinder", L("Screenshots"), L("Capture your screen alongside the conversation.")),
        slide("lock.shield", L("Fully Private"), L("Everything runs on-device. No cloud, no account, no telemetry.")),
        slide("doc.text", L("Markdown Output"),
              L("Sessions save as plain files in %1. Your data, your rules.").arg(m_storageRootDisplay)),
    };
}

void OnboardingModel::advance(bool isModelLoaded)
{
    if (m_step == Welcome)
        setStep(SpeechEngine);
    else if (m_step == SpeechEngine && isModelLoaded)
        setStep(Preferences);
    else if (m_step == Preferences)
        finish();
}

void OnboardingModel::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    if (m_step == SpeechEngine)
        startCarousel();
    else
        stopCarousel();
    emit stepChanged();
}

void OnboardingModel::startCarousel()
{
    if (!m_environment)
        return;
    const bool wasRunning = isCarouselRunning();
    scheduleTurn();
    if (!wasRunning)
        emit isCarouselRunningChanged();
}

void OnboardingModel::scheduleTurn()
{
    // A repeating timer: each turn schedules the next before it tells anyone, so that a listener
    // that stops the carousel stops the next turn too.
    m_carouselTimer = m_environment->scheduler().schedule(carouselInterval, [this] {
        m_carouselIndex = (m_carouselIndex + 1) % slideCount;
        if (m_environment)
            scheduleTurn();
        emit carouselIndexChanged();
    });
}

void OnboardingModel::stopCarousel()
{
    if (!isCarouselRunning())
        return;
    m_carouselTimer.cancel();
    emit isCarouselRunningChanged();
}

void OnboardingModel::setSelectedLanguage(const QString &language)
{
    if (language == m_selectedLanguage)
        return;
    m_selectedLanguage = language;
    emit selectedLanguageChanged();
}

QVariantList OnboardingModel::languages() const
{
    return {QVariantMap{{QStringLiteral("value"), QStringLiteral("en")}, {QStringLiteral("label"), QStringLiteral("English")}},
            QVariantMap{{QStringLiteral("value"), QStringLiteral("zh-Hans")}, {QStringLiteral("label"), QStringLiteral("中文")}}};
}

void OnboardingModel::pickStorageLocation()
{
    if (!m_environment || !m_environment->folderPicker())
        return;
    QPointer<OnboardingModel> self(this);
    const std::optional<QString> folder = m_environment->folderPicker()->chooseFolder(
        {L("Choose"), L("Select a folder for Pallwyn data"), QDir::homePath()});
    if (!folder || !self)
        return;
    userDefaults()->setValue(QStringLiteral("storageRoot"), Storage::safeguardStorageRoot(*folder));
    if (m_appState)
        m_appState->setStorageRootDisplay(Storage::storageRootDisplay());
}

void OnboardingModel::pickLanguage(const QString &language)
{
    setSelectedLanguage(language);
    if (m_appState)
        m_appState->setAppLanguage(language);
}

void OnboardingModel::finish()
{
    if (m_appState) {
        m_appState->setAppLanguage(m_selectedLanguage);
        m_appState->setSelectedLanguage(OnboardingRules().transcriptionLanguageFor(m_selectedLanguage));
    }
    emit finished();
}
