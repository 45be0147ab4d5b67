import QtQuick
import QtQuick.Layouts
import Pallwyn

// A row of the settings page's language section: its title and subtitle on the left, and on the
// right the underlined name of the language held, which opens the list of languages below it.
RowLayout {
    id: row

    property string title
    property string subtitle
    property string toggleText
    // The card's rows: maps of "value", "title" and "icon" (SettingsRules' language choices).
    property var choices: []
    readonly property alias isOpen: anchor.isOpen

    signal chosen(string value)

    // A row of the card: the value is chosen, and the card closes.
    function choose(value: string) {
        row.chosen(value)
        anchor.isOpen = false
    }

    spacing: 8

    Column {
        Layout.fillWidth: true
        spacing: 3
        Text {
            text: row.title
            font: Theme.font(13)
            color: Theme.primary
        }
        Text {
            text: row.subtitle
            font: Theme.font(11)
            color: Theme.tertiary
        }
    }

    Item {
        objectName: "toggle"
        implicitWidth: toggleText.implicitWidth
        implicitHeight: toggleText.implicitHeight + 2

        Text {
            id: toggleText
            objectName: "toggleText"
            text: row.toggleText
            font: Theme.font(13)
            color: Theme.primary
            textFormat: Text.PlainText
        }
        Rectangle {
            anchors.left: toggleText.left
            anchors.right: toggleText.right
            anchors.top: toggleText.baseline
            anchors.topMargin: 2
            height: 1
            color: Theme.withOpacity(Theme.primary, 0.5)
        }

        DropdownAnchor {
            id: anchor
            objectName: "cardAnchor"
            anchors.fill: parent
            content: Component { ChoiceCard {} }
            contentProperties: ({ choices: row.choices, target: row })
        }
    }
}
