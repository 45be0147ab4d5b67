#include "Models/Pages/SettingsModel.h"

#include "Models/Pages/SettingsRules.h"

#include <QCoreApplication>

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

void SettingsModel::setAudioDeviceManager(AudioDeviceManager *manager)
{
    if (manager == m_audioDeviceManager)
        return;
    if (m_audioDeviceManager)
        disconnect(m_audioDeviceManager, nullptr, this, nullptr);
    m_audioDeviceManager = manager;
    if (manager) {
        connect(manager, &AudioDeviceManager::inputDevicesChanged, this, &SettingsModel::microphoneTriggerTextChanged);
        connect(manager, &AudioDeviceManager::selectedDeviceIDChanged, this,
                &SettingsModel::microphoneTriggerTextChanged);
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
