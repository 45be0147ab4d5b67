import QtQuick
import Pallwyn

// The collapsed recording pill's three buttons, note, screenshot and expand: in a row without
// space between them (horizontal form) or in a column 2 apart (vertical form).
Grid {
    id: buttons

    property bool vertical: false
    property bool screenshotSuccess: false

    signal note()
    signal screenshot()
    signal expand()

    columns: vertical ? 1 : 3
    rowSpacing: 2

    HoverButton {
        objectName: "noteButton"
        Accessible.name: "Note"
        cornerRadius: 7
        size: 28
        onClicked: buttons.note()
        LucideIcon { name: "pencil"; size: 14; color: Theme.secondary }
    }
    HoverButton {
        objectName: "screenshotButton"
        Accessible.name: "Screenshot"
        cornerRadius: 7
        size: 28
        onClicked: buttons.screenshot()
        ScreenshotIcon { success: buttons.screenshotSuccess }
    }
    PillIconButton {
        objectName: "expandButton"
        Accessible.name: "Expand"
        symbol: "chevron.right"
        symbolSize: 12
        symbolWeight: Font.Medium
        symbolColor: Theme.secondary
        onClicked: buttons.expand()
    }
}
