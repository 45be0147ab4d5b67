#include "Models/Pill/AudioDevicePickerModel.h"

#include "Services/Audio/AudioDeviceManager.h"

#include <algorithm>

AudioDevicePickerModel::AudioDevicePickerModel(QObject *parent) : QObject(parent) {}

void AudioDevicePickerModel::setManager(AudioDeviceManager *manager)
{
    if (manager == m_manager)
        return;
    if (m_manager)
        m_manager->disconnect(this);
    m_manager = manager;
    if (manager) {
        connect(manager, &AudioDeviceManager::inputDevicesChanged, this, [this] {
            emit deviceNamesChanged();
            emit selectionChanged();
        });
        connect(manager, &AudioDeviceManager::selectedDeviceIDChanged, this, &AudioDevicePickerModel::selectionChanged);
    }
    emit managerChanged();
    emit deviceNamesChanged();
    emit selectionChanged();
}

QStringList AudioDevicePickerModel::deviceNames() const
{
    QStringList names;
    if (m_manager)
        for (const AudioDeviceManager::AudioDevice &device : m_manager->inputDevices())
            names.append(device.name);
    return names;
}

QVariantList AudioDevicePickerModel::deviceRows() const
{
    QVariantList rows;
    if (!m_manager)
        return rows;
    const std::vector<AudioDeviceManager::AudioDevice> &devices = m_manager->inputDevices();
    for (size_t row = 0; row < devices.size(); ++row)
        rows.append(QVariantMap{{QStringLiteral("name"), devices[row].name},
                                {QStringLiteral("row"), int(row)},
                                {QStringLiteral("id"), qint64(devices[row].id)}});
    return rows;
}

int AudioDevicePickerModel::chosenIndex() const
{
    if (!m_manager || !m_manager->selectedDeviceID())
        return -1;
    const std::vector<AudioDeviceManager::AudioDevice> &devices = m_manager->inputDevices();
    for (size_t row = 0; row < devices.size(); ++row)
        if (devices[row].id == *m_manager->selectedDeviceID())
            return int(row);
    return -1;
}

bool AudioDevicePickerModel::isHeaderSelected() const
{
    return m_manager && !m_manager->selectedDeviceID();
}

void AudioDevicePickerModel::chooseSystemDefault()
{
    if (m_manager)
        m_manager->setSelectedDeviceID(std::nullopt);
}

void AudioDevicePickerModel::chooseDevice(qint64 deviceID)
{
    if (!m_manager)
        return;
    const std::vector<AudioDeviceManager::AudioDevice> &devices = m_manager->inputDevices();
    const bool listed = std::any_of(devices.begin(), devices.end(),
                                    [deviceID](const AudioDeviceManager::AudioDevice &device) { return qint64(device.id) == deviceID; });
    if (listed)
        m_manager->setSelectedDeviceID(uint32_t(deviceID));
}
