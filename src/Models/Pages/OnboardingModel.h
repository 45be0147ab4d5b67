#pragma once

#include "Extensions/LanguageChangeWatcher.h"
#include "Extensions/Scheduler.h"
#include "Models/Pages/PageEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

// The onboarding page's own state: the step shown (welcome, speech engine, preferences), the
// feature card that turns every 3.5 seconds while the speech-engine step shows, and the interface
// language picked on the page. Made with the page and gone with it.
//
// Thread: the main thread; every signal is emitted on it.
class OnboardingModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PageEnvironment *environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int carouselIndex READ carouselIndex NOTIFY carouselIndexChanged)
    Q_PROPERTY(bool isCarouselRunning READ isCarouselRunning NOTIFY isCarouselRunningChanged)
    Q_PROPERTY(QString storageRootDisplay READ storageRootDisplay WRITE setStorageRootDisplay
                   NOTIFY featureSlidesChanged)
    Q_PROPERTY(QVariantList featureSlides READ featureSlides NOTIFY featureSlidesChanged)
    // The interface language picked on the page; the page starts it from the application's.
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY selectedLanguageChanged)
    // The language segments, in order: maps of "value" (the code) and "label" (its name, shown as
    // it is).
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    enum Step { welcome = 0, speechEngine = 1, preferences = 2 };
    Q_ENUM(Step)

    static constexpr int slideCount = 5;
    static constexpr std::chrono::milliseconds carouselInterval{3500};

    explicit OnboardingModel(QObject *parent = nullptr);
    ~OnboardingModel() override;

    PageEnvironment *environment() const { return m_environment; }
    void setEnvironment(PageEnvironment *environment);

    int step() const { return m_step; }
    int carouselIndex() const { return m_carouselIndex; }
    bool isCarouselRunning() const { return bool(m_carouselTimer); }

    // Where sessions are saved, as the last card names it.
    QString storageRootDisplay() const { return m_storageRootDisplay; }
    void setStorageRootDisplay(const QString &display);

    // The five feature cards, looked up now: maps of "icon" (a symbol name), "title" and
    // "description". The last card names the real storage root.
    QVariantList featureSlides() const;

    // The primary button of the welcome and speech-engine steps: the next step. The speech-engine
    // step moves on only once the model has loaded. The carousel turns exactly while the
    // speech-engine step shows.
    Q_INVOKABLE void advance(bool isModelLoaded);

    QString selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const QString &language);
    QVariantList languages() const;

    // Change beside the storage path: the folder dialog in the home folder; a confirmed choice
    // (the home, Desktop, Documents or Downloads folder with "Pallwyn" appended) is stored as the
    // storage root, and nothing is made or moved. Announces the new root's path for display.
    Q_INVOKABLE void pickStorageLocation();

signals:
    void environmentChanged();
    void stepChanged();
    void carouselIndexChanged();
    void isCarouselRunningChanged();
    void featureSlidesChanged();
    void selectedLanguageChanged();
    // A storage root was chosen and stored: its path with "~" for the home folder.
    void storageRootChosen(const QString &display);

private:
    void setStep(int step);
    void startCarousel();
    void stopCarousel();
    void scheduleTurn();

    QPointer<PageEnvironment> m_environment;
    int m_step = welcome;
    int m_carouselIndex = 0;
    Scheduler::Task m_carouselTimer;
    QString m_storageRootDisplay;
    QString m_selectedLanguage;
    LanguageChangeWatcher m_languageWatcher;
};
