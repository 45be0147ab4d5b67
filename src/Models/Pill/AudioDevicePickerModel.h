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
    // The device rows as the picker's items: {"name": the device's name, "row": its row, "id": the
    // device's id}.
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
    // The device of a row, by its id: a card keeps the rows it opened with, so a row number may no
    // longer name the same device. A device no longer listed is not chosen.
    Q_INVOKABLE void chooseDevice(qint64 deviceID);

signals:
    void managerChanged();
    void deviceNamesChanged();
    void selectionChanged();

private:
    QPointer<AudioDeviceManager> m_manager;
};
