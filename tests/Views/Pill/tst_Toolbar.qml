import QtQuick
import QtTest
import Pallwyn

// The toolbar of the expanded pill: what it offers by capture mode, terminal and pairing, and the
// folder menu's card.
Item {
    id: scene
    width: 500
    height: 400

    Component {
        id: toolbarComponent
        PillToolbar {
            appState: TestApp.appState
            layoutMode: "horizontal"
            width: 380
        }
    }

    TestCase {
        name: "Toolbar"
        when: windowShown

        function makeToolbar(properties) {
            return createTemporaryObject(toolbarComponent, scene, properties || {})
        }

        function shown(toolbar, name) {
            const item = findChild(toolbar, name)
            return item !== null && item.visible
        }

        function test_theMicrophonePickerIsLeftOutForSystemAudioOnly_data() {
            return [
                { tag: "mic", mode: "mic", picker: true },
                { tag: "both", mode: "both", picker: true },
                { tag: "device", mode: "device", picker: false },
            ]
        }

        function test_theMicrophonePickerIsLeftOutForSystemAudioOnly(data) {
            TestApp.reset({ audioCaptureMode: data.mode })
            for (const layoutMode of ["horizontal", "vertical"]) {
                const toolbar = makeToolbar({ layoutMode: layoutMode })
                compare(shown(toolbar, "microphonePicker"), data.picker, layoutMode)
            }
        }

        function test_switchingTheModeBringsThePickerBack() {
            TestApp.reset({ audioCaptureMode: "device" })
            const toolbar = makeToolbar()
            verify(!shown(toolbar, "microphonePicker"))
            TestApp.appState.audioCaptureMode = "mic"
            verify(shown(toolbar, "microphonePicker"))
        }

        function test_withoutASettingsActionOnlyStopAndCollapseFollowTheFolder() {
            TestApp.reset({})
            compare(shown(makeToolbar({ hasSettings: false }), "settingsButton"), false)
            compare(shown(makeToolbar({ hasSettings: true }), "settingsButton"), true)
        }

        function test_thePairingCodeShowsInTheHorizontalFormOnly() {
            TestApp.reset({})
            TestApp.loadModel()
            TestApp.startSession()
            const horizontal = makeToolbar()
            const vertical = makeToolbar({ layoutMode: "vertical" })
            TestApp.pairingPending()
            const code = TestApp.appState.companionServer.pairCode
            compare(findChild(horizontal, "statusText").text, code.substring(0, 4) + " " + code.substring(4))
            verify(!findChild(vertical, "statusText"))
            verify(findChild(vertical, "timerValue"))
        }

        function test_withoutATerminalTheCardOffersOnlyTheFinder() {
            TestApp.reset({})
            const toolbar = makeToolbar()
            const menu = findChild(toolbar, "folderMenu")
            mouseClick(menu)
            verify(menu.isOpen)
            const card = menu.cardWindow.card
            verify(findChild(card, "openInFinder").visible)
            verify(!findChild(card, "openInClaudeCode").visible)
            // A second tap closes the card and runs nothing.
            mouseClick(menu)
            tryVerify(() => !menu.isOpen)
            compare(TestApp.openedFolders().length, 0)
        }

        // The picker card's rows: their titles top to bottom, and the one marked.
        function pickerRows(card) {
            const children = findChild(card, "rows").children
            const rows = []
            for (let index = 0; index < children.length; ++index)
                if (children[index].title !== undefined)
                    rows.push(children[index])
            return { titles: rows.map(row => row.title), marked: rows.filter(row => row.isSelected).map(row => row.title),
                     row: title => rows.find(row => row.title === title) }
        }

        function test_aMicrophonePluggedInWhileTheCardIsOpenShowsAtTheNextOpening() {
            TestApp.reset({})
            const picker = findChild(makeToolbar(), "microphonePicker")
            mouseClick(picker)
            tryVerify(() => picker.anchor.cardWindow.visible)
            const card = picker.anchor.cardWindow.card
            const before = ["System Default", "Desk Microphone", "Headset"]
            compare(pickerRows(card).titles, before)

            TestApp.plugInMicrophone(12, "USB Microphone")
            compare(picker.anchor.cardWindow.card, card)
            compare(pickerRows(card).titles, before)
            const rowsBottom = findChild(card, "rows").mapToItem(card, 0, findChild(card, "rows").implicitHeight).y
            verify(rowsBottom <= card.height, "the rows stay inside the card: " + rowsBottom + " of " + card.height)

            // The headset's row chooses the headset, now the third device.
            mouseClick(pickerRows(card).row("Headset"))
            tryCompare(picker, "isOpen", false)
            mouseClick(picker)
            tryVerify(() => picker.anchor.cardWindow.visible)
            const rows = pickerRows(picker.anchor.cardWindow.card)
            compare(rows.titles, ["System Default", "USB Microphone", "Desk Microphone", "Headset"])
            compare(rows.marked, ["Headset"])
        }

        function test_withATerminalTheCardOffersClaudeCodeToo() {
            TestApp.reset({}, ["com.apple.Terminal"])
            const withTerminal = makeToolbar()
            const terminalMenu = findChild(withTerminal, "folderMenu")
            mouseClick(terminalMenu)
            verify(findChild(terminalMenu.cardWindow.card, "openInClaudeCode").visible)
        }

        // Opens the card of the trigger and clicks its row named rowName (or, for a picker's
        // card, titled rowName); the card then closes.
        function pickRow(trigger, anchor, rowName) {
            mouseClick(trigger)
            tryVerify(() => anchor.cardWindow.visible)
            const row = findChild(anchor.cardWindow.card, rowName) || rowTitled(anchor.cardWindow.card, rowName)
            verify(row && row.visible, rowName)
            mouseClick(row)
            tryVerify(() => !anchor.isOpen)
            // The closed card goes at the next turn of the event loop; a card opened before that
            // would lie over it.
            tryVerify(() => anchor.cardWindow.contentItem.children.length === 0)
        }

        function rowTitled(card, title) {
            const rows = findChild(card, "rows")
            for (let i = 0; rows && i < rows.children.length; ++i)
                if (rows.children[i].title === title)
                    return rows.children[i]
            return null
        }

        function test_theFolderCardsRowsOpenTheSessionsFolderAndStartTheAgentInItsData() {
            TestApp.reset({}, ["com.apple.Terminal"])
            TestApp.loadModel()
            TestApp.startSession()
            const menu = findChild(makeToolbar(), "folderMenu")
            pickRow(menu, menu, "openInFinder")
            compare(TestApp.openedFolders(), [TestApp.sessionFolder()])
            compare(TestApp.terminalFolders(), [])

            pickRow(menu, menu, "openInClaudeCode")
            tryVerify(() => TestApp.terminalFolders().length > 0, 5000, "a terminal starts")
            compare(TestApp.terminalFolders(), [TestApp.sessionDataFolder()])
            compare(TestApp.openedFolders(), [TestApp.sessionFolder()])
        }

        function test_theMicrophoneCardsRowsChooseTheDeviceAndTheSystemDefault() {
            TestApp.reset({})
            const picker = findChild(makeToolbar(), "microphonePicker")
            pickRow(picker, picker.anchor, "Headset")
            compare(TestApp.storedSetting("selectedInputDeviceID"), 9)
            // Opened again, the card marks the device chosen and not the header.
            mouseClick(picker)
            tryVerify(() => picker.anchor.cardWindow.visible)
            const card = picker.anchor.cardWindow.card
            compare(rowTitled(card, "Headset").isSelected, true)
            compare(rowTitled(card, "Desk Microphone").isSelected, false)
            compare(rowTitled(card, "System Default").isSelected, false)
            mouseClick(rowTitled(card, "System Default"))
            tryVerify(() => !picker.anchor.isOpen)
            compare(TestApp.storedSetting("selectedInputDeviceID"), undefined)
        }
    }
}
