import QtQuick
import Pallwyn

// A single-choice dropdown: the trigger (the items declared inside the picker) opens a card with a
// header row, then one row per item, a divider between every two rows, and a check mark on the
// chosen row. The rows are taken as the card opens and stay as they were while it is open (a device
// plugged in meanwhile shows at the next opening). Picking a row runs its handler with the item it
// showed and then closes the card.
//
// items is a list of anything; textRole names the field shown as a row's title (the item itself
// when empty), idRole the field that tells items apart (the items themselves when empty).
//
//   DropdownPickerWithHeader {
//       headerTitle: qsTranslate("L", "System Default")
//       isHeaderSelected: deviceManager.selectedDeviceId < 0
//       items: deviceManager.inputDevices
//       selectedItem: deviceManager.selectedDevice
//       textRole: "name"; idRole: "id"
//       onHeaderSelected: deviceManager.selectSystemDefault()
//       onItemSelected: item => deviceManager.select(item.id)
//       SymbolIcon { name: "mic"; size: 12; color: Theme.control }
//   }
Item {
    id: picker

    property string headerTitle
    property bool isHeaderSelected: false
    property var items: []
    property var selectedItem: null
    property string textRole
    property string idRole
    readonly property alias isOpen: anchor.isOpen
    readonly property alias anchor: anchor
    default property alias trigger: triggerHolder.data

    signal headerSelected()
    signal itemSelected(var item)

    function titleOf(item) {
        return picker.textRole === "" ? String(item) : String(item[picker.textRole])
    }

    function isChosen(item) {
        if (picker.selectedItem === null || picker.selectedItem === undefined)
            return false
        if (picker.idRole === "")
            return item === picker.selectedItem
        return item[picker.idRole] === picker.selectedItem[picker.idRole]
    }

    implicitWidth: triggerHolder.childrenRect.width
    implicitHeight: triggerHolder.childrenRect.height

    DropdownAnchor {
        id: anchor
        anchors.fill: parent
        content: Component { DropdownPickerCard {} }
        // Read once, as the card is made.
        contentProperties: ({
            picker: picker,
            headerTitle: picker.headerTitle,
            isHeaderSelected: picker.isHeaderSelected,
            items: picker.items.slice(),
            entries: picker.items.map(item => ({ title: picker.titleOf(item), chosen: picker.isChosen(item) }))
        })
    }

    Item {
        id: triggerHolder
        anchors.fill: parent
    }
}
