#pragma once

#include "Extensions/LanguageChangeWatcher.h"
#include "Models/Pages/PageEnvironment.h"
#include "Services/Audio/AudioDeviceManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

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

signals:
    void environmentChanged();
    void audioDeviceManagerChanged();
    void microphoneTriggerTextChanged();

private:
    QPointer<PageEnvironment> m_environment;
    QPointer<AudioDeviceManager> m_audioDeviceManager;
    LanguageChangeWatcher m_languageWatcher;
};
