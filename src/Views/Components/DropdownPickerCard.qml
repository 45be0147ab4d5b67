import QtQuick
import Pallwyn

// The card of a DropdownPickerWithHeader: the header row, one divider, then one row per item with a
// divider before every item but the first. Picking a row runs the picker's handler, then closes it.
DropdownCardContent {
    id: card

    // The DropdownPickerWithHeader the card belongs to.
    property var picker

    DropdownRow {
        title: card.picker.headerTitle
        isSelected: card.picker.isHeaderSelected
        onClicked: {
            card.picker.headerSelected()
            card.picker.anchor.isOpen = false
        }
    }
    DropdownDivider {}
    Repeater {
        // One entry per item: its title and whether it is the chosen one.
        model: card.picker.items.map(item => ({ title: card.picker.titleOf(item), chosen: card.picker.isChosen(item) }))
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
        card.picker.itemSelected(card.picker.items[index])
        card.picker.anchor.isOpen = false
    }
}
