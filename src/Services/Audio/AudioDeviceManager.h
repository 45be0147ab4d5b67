#pragma once

#include "Platform/AudioSystem.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The microphones of the computer, the user's persisted choice among them, the microphone in effect
// and notices when that changes. Lives on the main thread; the audio system's notices are handed
// over to it and debounced.
class AudioDeviceManager : public QObject
{
    Q_OBJECT

public:
    struct AudioDevice
    {
        uint32_t id = 0;
        QString name;
        bool isInput = true;

        bool operator==(const AudioDevice &other) const
        {
            return id == other.id && name == other.name && isInput == other.isInput;
        }
        bool operator!=(const AudioDevice &other) const { return !(*this == other); }
    };

    enum class DeviceChangeReason { selectionChanged, topologyChanged, defaultChanged };
    static QString rawValue(DeviceChangeReason reason);

    // Called on the main thread with the device in effect (absent when there is none) and the reason.
    using DeviceChangedCallback = std::function<void(std::optional<uint32_t> deviceID, DeviceChangeReason reason)>;

    static constexpr const char *selectedInputDeviceIDKey = "selectedInputDeviceID";

    explicit AudioDeviceManager(std::shared_ptr<AudioSystem> audioSystem,
                                std::chrono::milliseconds debounceInterval = std::chrono::milliseconds(200),
                                QObject *parent = nullptr);
    ~AudioDeviceManager() override;

    const std::vector<AudioDevice> &inputDevices() const { return m_inputDevices; }

    // The user's choice; absent means the system's default input. Setting a new value stores it
    // and reports selectionChanged, also when the device in effect stays the same.
    std::optional<uint32_t> selectedDeviceID() const { return m_selectedDeviceID; }
    void setSelectedDeviceID(std::optional<uint32_t> deviceID);

    // The choice when listed, else the system default input when listed, else the first device.
    std::optional<uint32_t> resolvedSelectedDeviceID() const;
    // The listed device in effect, else the first listed device.
    std::optional<AudioDevice> selectedDevice() const;

    void setOnDeviceChanged(DeviceChangedCallback callback) { m_onDeviceChanged = std::move(callback); }

    // Reads the device list again; keeps the old list when it cannot be read.
    void refreshDevices();

signals:
    // Emitted on the main thread.
    void inputDevicesChanged();
    void selectedDeviceIDChanged();

private:
    void debouncedRefresh(DeviceChangeReason reason);
    void notifyEffectiveDeviceChange(DeviceChangeReason reason);
    void installDeviceChangeListeners();
    void removeDeviceChangeListeners();
    static std::optional<uint32_t> storedDeviceID();
    static void storeDeviceID(std::optional<uint32_t> deviceID);

    const std::shared_ptr<AudioSystem> m_audioSystem;
    std::vector<AudioDevice> m_inputDevices;
    std::optional<uint32_t> m_selectedDeviceID;
    DeviceChangedCallback m_onDeviceChanged;
    std::optional<int> m_deviceChangeListener;
    QTimer m_pendingRefresh;
    DeviceChangeReason m_pendingReason = DeviceChangeReason::topologyChanged;
    std::optional<uint32_t> m_lastNotifiedResolvedDeviceID;
};

inline size_t qHash(const AudioDeviceManager::AudioDevice &device, size_t seed = 0)
{
    return qHashMulti(seed, device.id, device.name, device.isInput);
}
