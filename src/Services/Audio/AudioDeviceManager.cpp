#include "Services/Audio/AudioDeviceManager.h"

#include "Extensions/MainThread.h"
#include "Extensions/UserDefaults.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
Q_LOGGING_CATEGORY(lcDevices, "com.pallwyn.app.AudioDeviceManager")
}

QString AudioDeviceManager::rawValue(DeviceChangeReason reason)
{
    switch (reason) {
    case DeviceChangeReason::selectionChanged: return QStringLiteral("selectionChanged");
    case DeviceChangeReason::topologyChanged: return QStringLiteral("topologyChanged");
    case DeviceChangeReason::defaultChanged: return QStringLiteral("defaultChanged");
    }
    return {};
}

AudioDeviceManager::AudioDeviceManager(std::shared_ptr<AudioSystem> audioSystem,
                                       std::chrono::milliseconds debounceInterval, QObject *parent)
    : QObject(parent),
      m_audioSystem(std::move(audioSystem))
{
    m_pendingRefresh.setSingleShot(true);
    m_pendingRefresh.setInterval(debounceInterval);
    connect(&m_pendingRefresh, &QTimer::timeout, this, [this] {
        refreshDevices();
        notifyEffectiveDeviceChange(m_pendingReason);
    });

    refreshDevices();
    if (const std::optional<uint32_t> stored = storedDeviceID())
        setSelectedDeviceID(stored);
    m_lastNotifiedResolvedDeviceID = resolvedSelectedDeviceID();
    installDeviceChangeListeners();
}

AudioDeviceManager::~AudioDeviceManager()
{
    removeDeviceChangeListeners();
}

// ---- The list ----

void AudioDeviceManager::refreshDevices()
{
    const std::optional<std::vector<AudioSystem::InputDevice>> listed = m_audioSystem->inputDevices();
    if (!listed)
        return;
    std::vector<AudioDevice> devices;
    devices.reserve(listed->size());
    for (const AudioSystem::InputDevice &device : *listed)
        devices.push_back(AudioDevice{device.id, device.name, true});
    if (devices == m_inputDevices)
        return;
    m_inputDevices = std::move(devices);
    emit inputDevicesChanged();
}

// ---- The device in effect ----

std::optional<uint32_t> AudioDeviceManager::resolvedSelectedDeviceID() const
{
    const auto isListed = [this](uint32_t id) {
        return std::any_of(m_inputDevices.begin(), m_inputDevices.end(),
                           [id](const AudioDevice &device) { return device.id == id; });
    };
    if (m_selectedDeviceID && isListed(*m_selectedDeviceID))
        return m_selectedDeviceID;
    const std::optional<uint32_t> defaultInput = m_audioSystem->defaultInputDeviceID();
    if (defaultInput && isListed(*defaultInput))
        return defaultInput;
    if (!m_inputDevices.empty())
        return m_inputDevices.front().id;
    return std::nullopt;
}

std::optional<AudioDeviceManager::AudioDevice> AudioDeviceManager::selectedDevice() const
{
    const std::optional<uint32_t> resolved = resolvedSelectedDeviceID();
    if (resolved) {
        for (const AudioDevice &device : m_inputDevices)
            if (device.id == *resolved)
                return device;
    }
    if (!m_inputDevices.empty())
        return m_inputDevices.front();
    return std::nullopt;
}

// ---- The user's choice ----

void AudioDeviceManager::setSelectedDeviceID(std::optional<uint32_t> deviceID)
{
    if (deviceID == m_selectedDeviceID)
        return;
    m_selectedDeviceID = deviceID;
    storeDeviceID(deviceID);
    emit selectedDeviceIDChanged();

    const std::optional<uint32_t> resolved = resolvedSelectedDeviceID();
    m_lastNotifiedResolvedDeviceID = resolved;
    if (m_onDeviceChanged)
        m_onDeviceChanged(resolved, DeviceChangeReason::selectionChanged);
}

std::optional<uint32_t> AudioDeviceManager::storedDeviceID()
{
    const QVariant stored = userDefaults()->value(QLatin1String(selectedInputDeviceIDKey));
    if (!stored.isValid())
        return std::nullopt;
    // The settings file keeps numbers as text: accept exactly the values of an unsigned 32-bit id.
    const QString text = stored.toString().trimmed();
    bool ok = false;
    const qulonglong whole = text.toULongLong(&ok);
    if (ok && whole <= std::numeric_limits<uint32_t>::max())
        return uint32_t(whole);
    const double number = text.toDouble(&ok);
    if (ok && std::floor(number) == number && number >= 0 && number <= std::numeric_limits<uint32_t>::max())
        return uint32_t(number);
    return std::nullopt;
}

void AudioDeviceManager::storeDeviceID(std::optional<uint32_t> deviceID)
{
    const auto defaults = userDefaults();
    if (deviceID)
        defaults->setValue(QLatin1String(selectedInputDeviceIDKey), qulonglong(*deviceID));
    else
        defaults->remove(QLatin1String(selectedInputDeviceIDKey));
}

// ---- Following the system ----

void AudioDeviceManager::installDeviceChangeListeners()
{
    QPointer<AudioDeviceManager> self(this);
    m_deviceChangeListener = m_audioSystem->addChangeListener([self](AudioSystem::Change change) {
        // The output is system audio's; a lost server is the application state's (the list is
        // read again when the server is back).
        if (change == AudioSystem::Change::defaultOutput || change == AudioSystem::Change::serverLost)
            return;
        const DeviceChangeReason reason = change == AudioSystem::Change::inputDevices
                                              ? DeviceChangeReason::topologyChanged
                                              : DeviceChangeReason::defaultChanged;
        // Notices arrive on the audio system's thread; the manager lives on the main thread.
        runOnMain(self, [self, reason] { self->debouncedRefresh(reason); });
    });
}

void AudioDeviceManager::removeDeviceChangeListeners()
{
    if (m_deviceChangeListener)
        m_audioSystem->removeChangeListener(*m_deviceChangeListener);
    m_deviceChangeListener.reset();
}

void AudioDeviceManager::debouncedRefresh(DeviceChangeReason reason)
{
    // Of a burst only the last notice's work runs, with its reason.
    m_pendingReason = reason;
    m_pendingRefresh.start();
}

void AudioDeviceManager::notifyEffectiveDeviceChange(DeviceChangeReason reason)
{
    const std::optional<uint32_t> resolved = resolvedSelectedDeviceID();
    if (resolved == m_lastNotifiedResolvedDeviceID)
        return;
    m_lastNotifiedResolvedDeviceID = resolved;
    qCInfo(lcDevices).noquote() << "Input device in effect changed:"
                                << (resolved ? QString::number(*resolved) : QStringLiteral("none")) << rawValue(reason);
    if (m_onDeviceChanged)
        m_onDeviceChanged(resolved, reason);
}
