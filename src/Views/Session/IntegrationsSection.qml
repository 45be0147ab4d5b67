import QtQuick
import QtQuick.Layouts
import Pallwyn

// The settings page's integrations: Claude Code with its Open button, and the terminal it opens
// in, a list to choose from when more than one terminal is installed.
ColumnLayout {
    id: section

    property var installedTerminals: []
    property string preferredTerminal

    signal openRequested()
    signal terminalChosen(string terminal)

    // A row of the terminal card: the terminal is chosen, and the card closes.
    function choose(terminal: string) {
        section.terminalChosen(terminal)
        anchor.isOpen = false
    }

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: "Claude Code"
            font: Theme.font(13)
            color: Theme.primary
        }
        GhostButton {
            objectName: "openClaudeCode"
            text: qsTranslate("L", "Open")
            onClicked: section.openRequested()
        }
    }

    Row {
        objectName: "terminalPicker"
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("L", "Opens in") + ": "
            font: Theme.font(11)
            color: Theme.tertiary
        }
        Item {
            objectName: "terminalTrigger"
            implicitWidth: triggerRow.implicitWidth
            implicitHeight: triggerRow.implicitHeight

            Row {
                id: triggerRow
                spacing: 3
                Text {
                    objectName: "terminalName"
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.preferredTerminal
                    font: Theme.font(11)
                    color: Theme.secondary
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: section.installedTerminals.length > 1
                    name: "chevron.down"
                    size: 7
                    color: Theme.tertiary
                }
            }

            DropdownAnchor {
                id: anchor
                objectName: "cardAnchor"
                anchors.fill: parent
                enabled: section.installedTerminals.length > 1
                toggleOnTap: enabled
                content: Component { ChoiceCard {} }
                contentProperties: ({ choices: SettingsRules.terminalChoices(section.installedTerminals),
                                      target: section })
            }
        }
    }
}
