#pragma once

#include "Extensions/LanguageChangeWatcher.h"
#include "Models/AppState.h"
#include "Models/Pages/PageEnvironment.h"
#include "Services/Audio/AudioDeviceManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The settings page's own state, the texts it works out from the state it shows, and the actions
// that reach beyond the application state's settings: the microphone picker's rows and trigger,
// the storage folder's change (and the failure or the notice of the last one), Reveal, and Claude
// Code's Open.
// (The picker's rows are the AudioDevicePickerModel's, which the pill's picker shares.)
// Made with the page and gone with it (an error line does not survive closing the page).
//
// Thread: the main thread; every signal is emitted on it.
class SettingsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PageEnvironment *environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // Setting it also sets the device manager to its own.
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString storageError READ storageError NOTIFY storageErrorChanged)
    Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY storageNoticeChanged)
    // The installed terminals by name, in case order, read as the page is made: the Integrations
    // section shows only when there is one.
    Q_PROPERTY(QStringList installedTerminals READ installedTerminals NOTIFY appStateChanged)
    Q_PROPERTY(AudioDeviceManager *audioDeviceManager READ audioDeviceManager WRITE setAudioDeviceManager
                   NOTIFY audioDeviceManagerChanged)
    Q_PROPERTY(QString microphoneTriggerText READ microphoneTriggerText NOTIFY microphoneTriggerTextChanged)

public:
    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    PageEnvironment *environment() const { return m_environment; }
    void setEnvironment(PageEnvironment *environment);
    AppState *appState() const { return m_appState; }
    void setAppState(AppState *appState);
    AudioDeviceManager *audioDeviceManager() const { return m_audioDeviceManager; }
    void setAudioDeviceManager(AudioDeviceManager *manager);

    // The microphone picker's trigger, looked up (SettingsRules::microphoneTriggerText); follows
    // the device list, the choice and the interface language.
    QString microphoneTriggerText() const;

    // The failure text of the last completed storage-folder choice; empty after a success and
    // before any choice.
    QString storageError() const { return m_storageError; }
    // What the last completed storage-folder choice has to tell beside its success (the items
    // that stayed at the old root); empty after a failure, a plain success and before any choice.
    QString storageNotice() const { return m_storageNotice; }
    // Change: the folder dialog, in the home folder; a confirmed folder (the home, Desktop,
    // Documents or Downloads folder with "Pallwyn" appended) becomes the storage root through the
    // application state, which moves the data there. Cancelling changes nothing.
    Q_INVOKABLE void pickStorageLocation();
    // Reveal: makes the storage root when it is missing (a failure is ignored) and opens it in the
    // file manager.
    Q_INVOKABLE void revealStorageRoot();
    // Open beside Claude Code: the coding agent in the preferred terminal, in the storage root.
    Q_INVOKABLE void openClaudeCode();

    QStringList installedTerminals() const;

signals:
    void environmentChanged();
    void appStateChanged();
    void storageErrorChanged();
    void storageNoticeChanged();
    void audioDeviceManagerChanged();
    void microphoneTriggerTextChanged();

private:
    QPointer<PageEnvironment> m_environment;
    QPointer<AppState> m_appState;
    QString m_storageError;
    QString m_storageNotice;
    QPointer<AudioDeviceManager> m_audioDeviceManager;
    LanguageChangeWatcher m_languageWatcher;
};
