pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Pallwyn

// A dropdown card of action rows with a divider between every two: the language and terminal
// lists. choices is a list of maps of "value", "title" (shown as it is) and "icon" (a symbol name,
// empty for none). Picking a row calls choose with its value; choose closes the card.
//
//   DropdownAnchor {
//       content: Component { ChoiceCard {} }
//       contentProperties: ({ choices: ..., choose: value => { ...; anchor.isOpen = false } })
//   }
DropdownCardContent {
    id: card

    property var choices: []
    property var choose: function (value) {}

    Repeater {
        model: card.choices

        Column {
            id: entry

            required property var modelData
            required property int index

            Layout.fillWidth: true

            DropdownDivider {
                visible: entry.index > 0
                x: 10
                width: parent.width - 20
            }
            DropdownActionRow {
                objectName: "choice_" + entry.modelData.value
                width: parent.width
                icon: entry.modelData.icon
                title: entry.modelData.title
                onClicked: card.choose(entry.modelData.value)
            }
        }
    }
}
