import QtQuick
import Pallwyn

// The settings page's companion: the pairing code as grouped for display (two groups of four),
// selectable, with the hint to enter it on the phone.
Column {
    id: section

    property string groupedPairCode

    spacing: 6

    Text {
        text: qsTranslate("L", "Pairing Code")
        font: Theme.font(13)
        color: Theme.primary
    }
    TextEdit {
        objectName: "pairCode"
        Accessible.name: text
        text: section.groupedPairCode
        readOnly: true
        selectByMouse: true
        font: Theme.font(18, Font.Medium, true)
        color: Theme.secondary
        selectionColor: Theme.withOpacity(Theme.primary, 0.25)
        selectedTextColor: Theme.primary
    }
    Text {
        text: qsTranslate("L", "Enter this code on your iPhone to connect")
        font: Theme.font(10.5)
        color: Theme.tertiary
    }
}
