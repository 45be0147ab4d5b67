import QtQuick
import Pallwyn

// The card of a DropdownPickerWithHeader: the header row, one divider, then one row per item with a
// divider before every item but the first. What it shows is given once, as the picker opens it.
// Picking a row runs the picker's handler with the item that row showed, then closes the card.
DropdownCardContent {
    id: card

    // The DropdownPickerWithHeader the card belongs to.
    property var picker
    property string headerTitle
    property bool isHeaderSelected: false
    // The picker's items as the card opened, and for each its title and whether it was chosen.
    property var items: []
    property var entries: []

    DropdownRow {
        title: card.headerTitle
        isSelected: card.isHeaderSelected
        onClicked: {
            card.picker.headerSelected()
            card.picker.anchor.isOpen = false
        }
    }
    DropdownDivider {}
    Repeater {
        model: card.entries
        delegate: DropdownPickerRow {
            required property var modelData
            required property int index
            showsDivider: index > 0
            title: modelData.title
            isSelected: modelData.chosen
        }
        onItemAdded: (index, item) => item.picked.connect(() => card.pick(index))
    }

    function pick(index) {
        card.picker.itemSelected(card.items[index])
        card.picker.anchor.isOpen = false
    }
}
