#pragma once

#include "Services/Audio/AudioDeviceManager.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

// The microphone picker's rows over the device manager: "System Default" at the head, marked while
// no device is chosen, then the input devices in their order under the names the system gives them,
// the chosen one marked. A chosen device that is no longer listed marks no row at all. Main thread
// only; every signal is emitted on it.
class AudioDevicePickerModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AudioDeviceManager *manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(QStringList deviceNames READ deviceNames NOTIFY deviceNamesChanged)
    // The device rows as the picker's items: {"name": the device's name, "row": its row}.
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY deviceNamesChanged)
    Q_PROPERTY(int chosenIndex READ chosenIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool isHeaderSelected READ isHeaderSelected NOTIFY selectionChanged)

public:
    explicit AudioDevicePickerModel(QObject *parent = nullptr);

    AudioDeviceManager *manager() const { return m_manager; }
    void setManager(AudioDeviceManager *manager);

    QStringList deviceNames() const;
    QVariantList deviceRows() const;
    // The row of the first listed device whose id is the chosen one; -1 when none is.
    int chosenIndex() const;
    bool isHeaderSelected() const;

    // The header row: the system default. Choosing what is already chosen changes nothing.
    Q_INVOKABLE void chooseSystemDefault();
    // A device row.
    Q_INVOKABLE void chooseDevice(int row);

signals:
    void managerChanged();
    void deviceNamesChanged();
    void selectionChanged();

private:
    QPointer<AudioDeviceManager> m_manager;
};
