import QtQuick
import Pallwyn

// The settings page's microphone picker: the trigger names the microphone in effect; its card
// lists the system default and every input device, the chosen one marked (the rows of the
// toolbar's picker).
DropdownPickerWithHeader {
    id: picker

    required property SettingsModel settings

    AudioDevicePickerModel {
        id: devices
        manager: picker.settings.audioDeviceManager
    }

    headerTitle: qsTranslate("L", "System Default")
    isHeaderSelected: devices.isHeaderSelected
    items: devices.deviceRows
    textRole: "name"
    idRole: "row"
    selectedItem: devices.chosenIndex >= 0 ? devices.deviceRows[devices.chosenIndex] : null
    onHeaderSelected: devices.chooseSystemDefault()
    onItemSelected: item => devices.chooseDevice(item.id)

    Row {
        spacing: 4
        Text {
            objectName: "microphoneTrigger"
            anchors.verticalCenter: parent.verticalCenter
            text: picker.settings.microphoneTriggerText
            font: Theme.font(13)
            color: Theme.primary
            textFormat: Text.PlainText
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 9
            color: Theme.tertiary
        }
    }
}
