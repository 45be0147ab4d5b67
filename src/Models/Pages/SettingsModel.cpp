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
        for (auto change : {&AudioDeviceManager::inputDevicesChanged, &AudioDeviceManager::selectedDeviceIDChanged}) {
            connect(manager, change, this, &SettingsModel::microphonesChanged);
            connect(manager, change, this, &SettingsModel::microphoneTriggerTextChanged);
        }
    }
    emit audioDeviceManagerChanged();
    emit microphonesChanged();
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

QVariantList SettingsModel::microphones() const
{
    QVariantList rows;
    if (!m_audioDeviceManager)
        return rows;
    for (const AudioDeviceManager::AudioDevice &device : m_audioDeviceManager->inputDevices())
        rows.append(QVariantMap{{QStringLiteral("id"), device.id}, {QStringLiteral("name"), device.name}});
    return rows;
}

QVariant SettingsModel::chosenMicrophone() const
{
    if (!m_audioDeviceManager || !m_audioDeviceManager->selectedDeviceID())
        return {};
    for (const AudioDeviceManager::AudioDevice &device : m_audioDeviceManager->inputDevices())
        if (device.id == *m_audioDeviceManager->selectedDeviceID())
            return QVariantMap{{QStringLiteral("id"), device.id}, {QStringLiteral("name"), device.name}};
    return {};
}

bool SettingsModel::isSystemDefaultChosen() const
{
    return m_audioDeviceManager && !m_audioDeviceManager->selectedDeviceID();
}

void SettingsModel::chooseSystemDefault()
{
    if (m_audioDeviceManager)
        m_audioDeviceManager->setSelectedDeviceID(std::nullopt);
}

void SettingsModel::chooseMicrophone(uint id)
{
    if (m_audioDeviceManager)
        m_audioDeviceManager->setSelectedDeviceID(uint32_t(id));
}
