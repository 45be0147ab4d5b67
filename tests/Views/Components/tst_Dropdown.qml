import QtQuick
import QtTest
import Pallwyn

// The dropdown kit: the card's place and size, its rows, and what closes it.
Item {
    id: root
    width: 400
    height: 300

    property int panelPresses: 0
    property var picks: []

    MouseArea {
        id: panel
        anchors.fill: parent
        onPressed: root.panelPresses += 1
    }

    Component {
        id: pickerComponent
        DropdownPickerWithHeader {
            x: 300
            y: 40
            headerTitle: "System Default"
            textRole: "name"
            idRole: "id"
            onHeaderSelected: root.picks.push("header")
            onItemSelected: item => root.picks.push(item.name)
            Rectangle { width: 28; height: 28; color: "gray" }
        }
    }

    // A marked choice and an action, as a card stacks them, away from the trigger.
    Component {
        id: rowsComponent
        Column {
            x: 20
            y: 120
            width: 200
            property alias choice: choice
            property alias action: action
            DropdownRow { id: choice; width: 200; title: "USB Microphone"; isSelected: true }
            DropdownActionRow { id: action; width: 200; icon: "folder"; title: "Open in Finder" }
        }
    }

    TestCase {
        id: test
        name: "Dropdown"
        when: windowShown

        property var picker: null

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
            TestDesktop.setCompositing(true)
            root.panelPresses = 0
            root.picks = []
            picker = createTemporaryObject(pickerComponent, root)
        }

        function open() {
            mouseClick(picker)
            tryVerify(() => picker.anchor.cardWindow.visible)
            return picker.anchor.cardWindow.card
        }

        function rowsOf(card) {
            const column = findChild(card, "rows")
            const rows = []
            for (let i = 0; i < column.children.length; ++i) {
                const child = column.children[i]
                if (child.title !== undefined)
                    rows.push(child)
                else if (child.showsDivider !== undefined)
                    rows.push(child)
                else if (child.visible && child.implicitHeight === 1)
                    rows.push("divider")
            }
            return rows
        }

        function test_cardIsRightAlignedToTheTriggerAnd4BelowIt() {
            open()
            const trigger = picker.mapToGlobal(0, 0)
            const card = picker.anchor.cardRect()
            compare(card.x + card.width, trigger.x + picker.width)
            compare(card.y, trigger.y + picker.height + 4)
            compare(card.width, 190, "at least 190 wide")
            const window = picker.anchor.cardWindow
            verify(window.flags & Qt.Tool)
            verify(window.flags & Qt.FramelessWindowHint)
            verify(window.flags & Qt.WindowDoesNotAcceptFocus)
        }

        // The card's window on the screen, and the card in it.
        function windowRect() {
            const window = picker.anchor.cardWindow
            return Qt.rect(window.x, window.y, window.width, window.height)
        }

        function test_withoutACompositorTheWindowIsTheCardAndFollowsOneStartingOrStopping() {
            TestDesktop.setCompositing(false)
            const card = open()
            const trigger = picker.mapToGlobal(0, 0)
            const cardRect = Qt.rect(trigger.x + picker.width - 190, trigger.y + picker.height + 4, 190, card.height)
            compare(windowRect(), cardRect, "no room around the card")
            compare(picker.anchor.cardRect(), cardRect)
            verify(!findChild(card, "shadow").visible)
            compare(findChild(card, "material").color.a, 1, "nothing behind it shows through")

            // A compositing manager starts while the card is open: the shadow gets its room (32 at the
            // sides and below, 4 above), and the card stays where it was.
            TestDesktop.setCompositing(true)
            compare(windowRect(), Qt.rect(cardRect.x - 32, cardRect.y - 4, 190 + 64, card.height + 36))
            compare(picker.anchor.cardRect(), cardRect)
            verify(findChild(card, "shadow").visible)
            verify(findChild(card, "material").color.a < 1)

            TestDesktop.setCompositing(false)
            compare(windowRect(), cardRect)
        }

        function test_noItemsShowsTheHeaderAndOneDivider() {
            const card = open()
            const rows = rowsOf(card)
            compare(rows.length, 2)
            compare(rows[0].title, "System Default")
            compare(rows[1], "divider")
        }

        function test_rowsDividersAndTheCheckMark() {
            picker.items = [{ id: 1, name: "Built-in" }, { id: 2, name: "USB Microphone" }]
            picker.selectedItem = { id: 2, name: "USB Microphone" }
            const card = open()
            const rows = rowsOf(card)
            compare(rows.length, 4)
            compare(rows[2].showsDivider, false, "no divider before the first item")
            compare(rows[3].showsDivider, true)
            compare(findChild(rows[0], "checkmark").opacity, 0, "the header is not marked")
            compare(findChild(rows[2], "checkmark").opacity, 0)
            compare(findChild(rows[3], "checkmark").opacity, 1)
            compare(findChild(rows[3], "title").font.weight, Font.DemiBold)
            compare(findChild(rows[2], "title").font.weight, Font.Normal)
            compare(findChild(rows[2], "title").x, findChild(rows[0], "title").x, "titles line up")
        }

        function test_aLongTitleWidensTheCard() {
            picker.items = [{ id: 1, name: "A microphone with a very long name indeed, longer than the card" }]
            open()
            verify(picker.anchor.cardRect().width > 190)
        }

        function test_pickingARowRunsItThenCloses() {
            picker.items = [{ id: 1, name: "Built-in" }]
            const card = open()
            const rows = rowsOf(card)
            mouseMove(rows[2])
            const highlight = findChild(rows[2], "highlight")
            tryVerify(() => Qt.colorEqual(highlight.color, "#222222"))
            mouseClick(rows[2])
            compare(root.picks, ["Built-in"])
            tryCompare(picker, "isOpen", false)
            verify(!picker.anchor.cardWindow.visible)
        }

        // The title, the check mark or action icon, and the fill of a row, plain and under the
        // pointer: the fill is sRGB 34, 34, 34 in both themes, and in the light theme what lies on
        // it takes the dark theme's white so that it stays readable.
        function test_rowColoursPlainAndHoveredInBothThemes_data() {
            return [
                { tag: "dark", theme: AppTheme.Dark, hovered: false, fill: "transparent",
                  title: "#ffffff", checkmark: "#ffffff", icon: "#a1a1aa" },
                { tag: "dark, hovered", theme: AppTheme.Dark, hovered: true, fill: "#222222",
                  title: "#ffffff", checkmark: "#ffffff", icon: "#a1a1aa" },
                { tag: "light", theme: AppTheme.Light, hovered: false, fill: "transparent",
                  title: "#1a1a1a", checkmark: "#1a1a1a", icon: "#6e6e6e" },
                { tag: "light, hovered", theme: AppTheme.Light, hovered: true, fill: "#222222",
                  title: "#ffffff", checkmark: "#ffffff", icon: "#ffffff" },
            ]
        }

        function test_rowColoursPlainAndHoveredInBothThemes(data) {
            ThemeManager.appTheme = data.theme
            const rows = createTemporaryObject(rowsComponent, root)
            for (const [row, icon, iconColour] of [[rows.choice, "checkmark", data.checkmark],
                                                   [rows.action, "icon", data.icon]]) {
                if (data.hovered)
                    mouseMove(row)
                else
                    mouseMove(root, 390, 290)
                tryCompare(row, "hovered", data.hovered)
                const colours = { fill: findChild(row, "highlight").color, title: findChild(row, "title").color,
                                  icon: findChild(row, icon).color }
                verify(Qt.colorEqual(colours.fill, data.fill), row.title + ": fill " + colours.fill)
                verify(Qt.colorEqual(colours.title, data.title), row.title + ": title " + colours.title)
                verify(Qt.colorEqual(colours.icon, iconColour), row.title + ": " + icon + " " + colours.icon)
            }
        }

        function test_pressInThePanelClosesTheCardAndStillReachesItsTarget() {
            open()
            mousePress(panel, 20, 200, Qt.LeftButton)
            compare(root.panelPresses, 1, "the press is not swallowed")
            tryCompare(picker, "isOpen", false)
            mouseRelease(panel, 20, 200, Qt.LeftButton)

            open()
            mousePress(panel, 20, 200, Qt.RightButton)
            mouseRelease(panel, 20, 200, Qt.RightButton)
            tryCompare(picker, "isOpen", false, 5000, "a right press closes it too")
        }

        function test_pressInsideTheCardDoesNotCloseIt() {
            const card = open()
            mousePress(card, 5, 2)
            mouseRelease(card, 5, 2)
            wait(50)
            verify(picker.isOpen)
        }

        function test_tappingTheTriggerAgainCloses() {
            open()
            mouseClick(picker)
            wait(50)
            verify(!picker.isOpen)
            verify(!picker.anchor.cardWindow.visible)
        }

        function test_openingAgainMakesNoSecondCard() {
            const card = open()
            picker.anchor.isOpen = true
            compare(picker.anchor.cardWindow.card, card)
        }

        function test_theRowsAreTakenWhenTheCardOpens() {
            picker.items = [{ id: 1, name: "Built-in" }]
            const card = open()
            // A microphone plugged in, another choice made and the header renamed while it is open.
            picker.items = [{ id: 2, name: "USB Microphone" }, { id: 1, name: "Built-in" }]
            picker.selectedItem = { id: 1, name: "Built-in" }
            picker.isHeaderSelected = true
            picker.headerTitle = "Default"
            compare(picker.anchor.cardWindow.card, card)
            let rows = rowsOf(card)
            compare(rows.length, 3)
            compare([rows[0].title, rows[2].title], ["System Default", "Built-in"])
            compare(findChild(rows[0], "checkmark").opacity, 0)
            compare(findChild(rows[2], "checkmark").opacity, 0)

            // A row picks the item it showed; the card opened again shows the list as it is now.
            mouseClick(rows[2])
            compare(root.picks, ["Built-in"])
            tryCompare(picker, "isOpen", false)
            rows = rowsOf(open())
            compare(rows.length, 4)
            compare([rows[0].title, rows[2].title, rows[3].title], ["Default", "USB Microphone", "Built-in"])
            compare(findChild(rows[3], "checkmark").opacity, 1)
        }

        function test_removingTheTriggerClosesTheCard() {
            open()
            const window = picker.anchor.cardWindow
            picker.destroy()
            tryVerify(() => !window.visible)
        }

        function test_keysDoNotCloseTheCard() {
            open()
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_A)
            wait(50)
            verify(picker.isOpen)
        }
    }
}
