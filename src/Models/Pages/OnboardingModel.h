#pragma once

#include "Extensions/LanguageChangeWatcher.h"
#include "Extensions/Scheduler.h"
#include "Models/AppState.h"
#include "Models/Pages/PageEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

// The onboarding page's own state and its actions: the step shown (welcome, speech engine,
// preferences), the feature card that turns every 3.5 seconds while the speech-engine step shows,
// the interface language picked on the page, the storage pick and the finish, which ties the
// transcription language to the interface language. Made with the page and gone with it.
//
// Thread: the main thread; every signal is emitted on it.
class OnboardingModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PageEnvironment *environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // The first one set also starts the language picked on the page from its interface language.
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int carouselIndex READ carouselIndex NOTIFY carouselIndexChanged)
    Q_PROPERTY(bool isCarouselRunning READ isCarouselRunning NOTIFY isCarouselRunningChanged)
    Q_PROPERTY(QString storageRootDisplay READ storageRootDisplay WRITE setStorageRootDisplay
                   NOTIFY featureSlidesChanged)
    Q_PROPERTY(QVariantList featureSlides READ featureSlides NOTIFY featureSlidesChanged)
    // The interface language picked on the page.
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage NOTIFY selectedLanguageChanged)
    // The language segments, in order: maps of "value" (the code) and "label" (its name, shown as
    // it is).
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    // The steps in their order; QML names them OnboardingModel.Welcome and so on.
    enum Step { Welcome = 0, SpeechEngine = 1, Preferences = 2 };
    Q_ENUM(Step)

    static constexpr int slideCount = 5;
    static constexpr std::chrono::milliseconds carouselInterval{3500};

    explicit OnboardingModel(QObject *parent = nullptr);
    ~OnboardingModel() override;

    PageEnvironment *environment() const { return m_environment; }
    void setEnvironment(PageEnvironment *environment);
    AppState *appState() const { return m_appState; }
    void setAppState(AppState *appState);

    int step() const { return m_step; }
    int carouselIndex() const { return m_carouselIndex; }
    bool isCarouselRunning() const { return bool(m_carouselTimer); }

    // Where sessions are saved, as the last card names it.
    QString storageRootDisplay() const { return m_storageRootDisplay; }
    void setStorageRootDisplay(const QString &display);

    // The five feature cards, looked up now: maps of "icon" (a symbol name), "title" and
    // "description". The last card names the real storage root.
    QVariantList featureSlides() const;

    // The primary button: the next step, or on the last one the finish. The speech-engine step
    // moves on only once the model has loaded. The carousel turns exactly while the speech-engine
    // step shows.
    Q_INVOKABLE void advance(bool isModelLoaded);

    QString selectedLanguage() const { return m_selectedLanguage; }
    QVariantList languages() const;
    // A language segment: the page's language, and at once the application's interface language.
    Q_INVOKABLE void pickLanguage(const QString &language);

    // Change beside the storage path: the folder dialog in the home folder; a confirmed choice
    // (the home, Desktop, Documents or Downloads folder with "Pallwyn" appended) is stored as the
    // storage root and shown, and nothing is made or moved. Cancelling changes nothing.
    Q_INVOKABLE void pickStorageLocation();

    // "Start Using Pallwyn": the interface language becomes the one picked here and the
    // transcription language follows it ("zh-Hans" gives "zh"); then finished().
    Q_INVOKABLE void finish();

signals:
    void environmentChanged();
    void stepChanged();
    void carouselIndexChanged();
    void isCarouselRunningChanged();
    void featureSlidesChanged();
    void appStateChanged();
    void selectedLanguageChanged();
    // The languages are stored: the root view completes onboarding.
    void finished();

private:
    void setStep(int step);
    void setSelectedLanguage(const QString &language);
    void startCarousel();
    void stopCarousel();
    void scheduleTurn();

    QPointer<PageEnvironment> m_environment;
    QPointer<AppState> m_appState;
    int m_step = Welcome;
    int m_carouselIndex = 0;
    Scheduler::Task m_carouselTimer;
    QString m_storageRootDisplay;
    QString m_selectedLanguage;
    LanguageChangeWatcher m_languageWatcher;
};
