pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Pallwyn

// A dropdown card of action rows with a divider between every two: the language and terminal
// lists. choices is a list of maps of "value", "title" (shown as it is) and "icon" (a symbol name,
// empty for none). Picking a row calls target.choose(value), which closes the card.
//
//   DropdownAnchor {
//       content: Component { ChoiceCard {} }
//       contentProperties: ({ choices: ..., target: row })   // row has function choose(value)
//   }
DropdownCardContent {
    id: card

    property var choices: []
    // What the card was opened for: an object with a choose(value) function.
    property var target: null

    Repeater {
        model: card.choices

        // A layout, not a positioner: the card measures itself as it opens, before any polish.
        ColumnLayout {
            id: entry

            required property var modelData
            required property int index

            Layout.fillWidth: true
            spacing: 0

            DropdownDivider { visible: entry.index > 0 }
            DropdownActionRow {
                objectName: "choice_" + entry.modelData.value
                icon: entry.modelData.icon
                title: entry.modelData.title
                onClicked: card.target.choose(entry.modelData.value)
            }
        }
    }
}
