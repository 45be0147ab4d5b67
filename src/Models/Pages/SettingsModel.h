#pragma once

#include "Extensions/LanguageChangeWatcher.h"
#include "Models/Pages/PageEnvironment.h"
#include "Services/Audio/AudioDeviceManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

// The settings page's own state and the texts it works out from the state it shows: the
// microphone picker's trigger, the failure of the last storage-folder change. Made with the page
// and gone with it (an error line does not survive closing the page).
//
// Thread: the main thread; every signal is emitted on it.
class SettingsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PageEnvironment *environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(AudioDeviceManager *audioDeviceManager READ audioDeviceManager WRITE setAudioDeviceManager
                   NOTIFY audioDeviceManagerChanged)
    Q_PROPERTY(QString microphoneTriggerText READ microphoneTriggerText NOTIFY microphoneTriggerTextChanged)
    // The microphone picker's rows: maps of "id" and "name" in the manager's order; the row marked
    // (none while no listed device is chosen) and whether the header, the system default, is.
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY microphonesChanged)
    Q_PROPERTY(QVariant chosenMicrophone READ chosenMicrophone NOTIFY microphonesChanged)
    Q_PROPERTY(bool isSystemDefaultChosen READ isSystemDefaultChosen NOTIFY microphonesChanged)

public:
    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    PageEnvironment *environment() const { return m_environment; }
    void setEnvironment(PageEnvironment *environment);
    AudioDeviceManager *audioDeviceManager() const { return m_audioDeviceManager; }
    void setAudioDeviceManager(AudioDeviceManager *manager);

    // The microphone picker's trigger, looked up (SettingsRules::microphoneTriggerText); follows
    // the device list, the choice and the interface language.
    QString microphoneTriggerText() const;

    QVariantList microphones() const;
    QVariant chosenMicrophone() const;
    bool isSystemDefaultChosen() const;
    // The picker's header row and device rows; choosing what is chosen already changes nothing.
    Q_INVOKABLE void chooseSystemDefault();
    Q_INVOKABLE void chooseMicrophone(uint id);

signals:
    void environmentChanged();
    void audioDeviceManagerChanged();
    void microphoneTriggerTextChanged();
    void microphonesChanged();

private:
    QPointer<PageEnvironment> m_environment;
    QPointer<AudioDeviceManager> m_audioDeviceManager;
    LanguageChangeWatcher m_languageWatcher;
};
