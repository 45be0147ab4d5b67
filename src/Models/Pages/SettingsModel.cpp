#include "Models/Pages/SettingsModel.h"

#include "Extensions/Error.h"
#include "Extensions/Storage.h"
#include "Models/Pages/SettingsRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

SettingsModel::SettingsModel(QObject *parent)
    : QObject(parent), m_languageWatcher([this] { emit microphoneTriggerTextChanged(); }, this)
{
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::setEnvironment(PageEnvironment *environment)
{
    if (environment == m_environment)
        return;
    m_environment = environment;
    emit environmentChanged();
}

void SettingsModel::setAppState(AppState *appState)
{
    if (appState == m_appState)
        return;
    m_appState = appState;
    setAudioDeviceManager(appState ? appState->audioDeviceManager() : nullptr);
    emit appStateChanged();
}

void SettingsModel::setAudioDeviceManager(AudioDeviceManager *manager)
{
    if (manager == m_audioDeviceManager)
        return;
    if (m_audioDeviceManager)
        disconnect(m_audioDeviceManager, nullptr, this, nullptr);
    m_audioDeviceManager = manager;
    if (manager) {
        for (auto change : {&AudioDeviceManager::inputDevicesChanged, &AudioDeviceManager::selectedDeviceIDChanged})
            connect(manager, change, this, &SettingsModel::microphoneTriggerTextChanged);
    }
    emit audioDeviceManagerChanged();
    emit microphoneTriggerTextChanged();
}

QString SettingsModel::microphoneTriggerText() const
{
    if (!m_audioDeviceManager)
        return QCoreApplication::translate("L", "System Default");
    return SettingsRules::microphoneTriggerText(m_audioDeviceManager->selectedDeviceID(),
                                                m_audioDeviceManager->inputDevices(),
                                                m_audioDeviceManager->selectedDevice());
}


void SettingsModel::pickStorageLocation()
{
    if (!m_environment || !m_environment->folderPicker() || !m_appState)
        return;
    QPointer<SettingsModel> self(this);
    const std::optional<QString> folder = m_environment->folderPicker()->chooseFolder(
        {QCoreApplication::translate("L", "Choose"), QCoreApplication::translate("L", "Select a folder for Pallwyn data"),
         QDir::homePath()});
    // The dialog ran its own event loop: the page may have gone meanwhile.
    if (!folder || !self || !m_appState)
        return;
    const StorageRootMover::Result result = m_appState->changeStorageRoot(Storage::safeguardStorageRoot(*folder));
    if (result.failure != m_storageError) {
        m_storageError = result.failure;
        emit storageErrorChanged();
    }
    if (result.notice != m_storageNotice) {
        m_storageNotice = result.notice;
        emit storageNoticeChanged();
    }
}

void SettingsModel::revealStorageRoot()
{
    const QString root = Storage::pallwynRoot();
    try {
        Storage::ensureDirectoryExists(root);
    } catch (const Error &) {
        // The file manager is asked all the same; it shows what it can.
    }
    if (m_environment && m_environment->urlOpener())
        m_environment->urlOpener()->openUrl(QUrl::fromLocalFile(root));
}

void SettingsModel::openClaudeCode()
{
    if (m_appState)
        m_appState->openTerminal(Storage::pallwynRoot());
}

QStringList SettingsModel::installedTerminals() const
{
    return m_appState ? m_appState->installedTerminals() : QStringList();
}
