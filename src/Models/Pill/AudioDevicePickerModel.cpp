#include "Models/Pill/AudioDevicePickerModel.h"

#include "Services/Audio/AudioDeviceManager.h"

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
    const QStringList names = deviceNames();
    for (int row = 0; row < names.size(); ++row)
        rows.append(QVariantMap{{QStringLiteral("name"), names.at(row)}, {QStringLiteral("row"), row}});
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

void AudioDevicePickerModel::chooseDevice(int row)
{
    if (!m_manager || row < 0 || size_t(row) >= m_manager->inputDevices().size())
        return;
    m_manager->setSelectedDeviceID(m_manager->inputDevices()[size_t(row)].id);
}
