import QtQuick
import Pallwyn

// The microphone picker: a dropdown with "System Default" at its head, marked while no device is
// chosen, and the input devices under the names the system gives them, the chosen one marked.
// Compact: the microphone symbol alone in a 28-point square (the vertical toolbar); otherwise the
// symbol and a small chevron.
DropdownPickerWithHeader {
    id: picker

    required property AppState appState
    property bool compact: false

    AudioDevicePickerModel {
        id: devices
        manager: picker.appState.audioDeviceManager
    }

    headerTitle: qsTranslate("L", "System Default")
    isHeaderSelected: devices.isHeaderSelected
    // One item per device row; its row number tells it apart.
    items: devices.deviceRows
    textRole: "name"
    idRole: "row"
    selectedItem: devices.chosenIndex >= 0 ? devices.deviceRows[devices.chosenIndex] : null
    onHeaderSelected: devices.chooseSystemDefault()
    onItemSelected: item => devices.chooseDevice(item.id)

    Item {
        implicitWidth: picker.compact ? 28 : wide.implicitWidth
        implicitHeight: picker.compact ? 28 : wide.implicitHeight
        SymbolIcon {
            visible: picker.compact
            anchors.centerIn: parent
            name: "mic"
            size: 12
            color: Theme.control
        }
        Row {
            id: wide
            visible: !picker.compact
            anchors.centerIn: parent
            spacing: 2
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "mic"
                size: 11
                color: Theme.primary
            }
            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                size: 8
                color: Theme.primary
            }
        }
    }
}
