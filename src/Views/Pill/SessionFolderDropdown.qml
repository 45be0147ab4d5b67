import QtQuick
import Pallwyn

// The toolbar's folder button: a tap opens a card that shows the running session's folder in the
// file manager or starts Claude Code in its data folder. The Claude Code row (and the divider above
// it) is there only while a terminal is installed, tested each time the card opens. A second tap,
// or a press anywhere else, closes the card without running anything.
Item {
    id: dropdown

    required property AppState appState
    // The icon at 12 in the vertical toolbar, at 11 in the horizontal one.
    property bool compact: false
    readonly property alias isOpen: anchor.isOpen

    Accessible.role: Accessible.Button
    Accessible.name: "Session Folder"
    implicitWidth: 28
    implicitHeight: 28

    SymbolIcon {
        anchors.centerIn: parent
        name: "folder"
        size: dropdown.compact ? 12 : 11
        color: Theme.control
    }

    DropdownAnchor {
        id: anchor
        objectName: "folderMenu"
        anchors.fill: parent
        contentProperties: ({ dropdown: dropdown })
        content: Component {
            DropdownCardContent {
                id: card
                property SessionFolderDropdown dropdown
                readonly property bool offersAgent: card.dropdown.appState.installedTerminals().length > 0
                DropdownActionRow {
                    objectName: "openInFinder"
                    icon: "folder"
                    title: qsTranslate("L", "Open in Finder")
                    onClicked: card.dropdown.run(() => card.dropdown.appState.openSessionInFinder())
                }
                DropdownDivider {
                    visible: card.offersAgent
                }
                DropdownActionRow {
                    objectName: "openInClaudeCode"
                    visible: card.offersAgent
                    icon: "terminal"
                    title: qsTranslate("L", "Open in Claude Code")
                    onClicked: card.dropdown.run(() => card.dropdown.appState.openSessionInClaudeCode())
                }
            }
        }
    }

    // A row's action: its operation first, then the card closes.
    function run(operation) {
        operation()
        anchor.isOpen = false
    }
}
