import QtQuick
import Pallwyn

// The settings page's microphone picker: the trigger names the microphone in effect; its card
// lists the system default and every input device, the chosen one marked.
DropdownPickerWithHeader {
    id: picker

    required property SettingsModel settings

    headerTitle: qsTranslate("L", "System Default")
    isHeaderSelected: settings.isSystemDefaultChosen
    items: settings.microphones
    selectedItem: settings.chosenMicrophone
    textRole: "name"
    idRole: "id"
    onHeaderSelected: settings.chooseSystemDefault()
    onItemSelected: item => settings.chooseMicrophone(item.id)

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
