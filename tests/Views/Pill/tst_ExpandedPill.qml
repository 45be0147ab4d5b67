import QtQuick
import QtTest
import Pallwyn

// The expanded recording pill: its toolbar in both forms, the error banner, the note bar and the
// empty state.
Item {
    id: scene
    width: 700
    height: 600

    // The root view, whose size reports go to the panel; reports holds them by size class.
    Component {
        id: rootComponent
        PillContentView {
            property var reports: []
            appState: TestApp.appState
            onResize: size => reports.push(size)
        }
    }

    Component { id: signalSpyComponent; SignalSpy {} }

    Component {
        id: pageComponent
        ExpandedPillView {
            appState: TestApp.appState
            layoutMode: "horizontal"
            hasSettings: true
        }
    }

    TestCase {
        name: "ExpandedPill"
        when: windowShown

        function init() {
            TestApp.reset({})
            TestApp.loadModel()
        }

        function makePage(properties) {
            const page = createTemporaryObject(pageComponent, scene, properties || {})
            page.width = page.implicitWidth
            page.height = page.implicitHeight
            return page
        }

        function typeText(text) {
            for (const character of text) {
                if (character === "\n")
                    keyClick(Qt.Key_Return, Qt.ShiftModifier)
                else
                    keyClick(character)
            }
        }

        function test_theNoteBarSendsTrimmedNotesAndKeepsBlankOnes() {
            TestApp.startSession()
            const page = makePage()
            const field = findChild(page, "noteField")
            compare(field.height, 20) // before the first edit
            mouseClick(field)
            keyClick(Qt.Key_Return) // empty: nothing
            compare(TestApp.notesInTheLog(), [])
            // Spaces and line breaks go from both ends; the lines between stay as typed.
            typeText("  first line \n  second line \n")
            keyClick(Qt.Key_Return)
            compare(TestApp.notesInTheLog(), ["first line \n  second line"])
            compare(field.text, "")
            typeText(" \n ")
            keyClick(Qt.Key_Return)
            compare(TestApp.notesInTheLog(), ["first line \n  second line"])
            compare(field.text, " \n ")
        }

        // A click on the note bar's screenshot button leaves the keys with the field: the rest of
        // the note goes on into it, and its Space takes no second screenshot.
        function test_theFieldKeepsTheKeysThroughTheScreenshotButton() {
            TestApp.startSession()
            const page = makePage()
            const field = findChild(page, "noteField")
            const button = findChild(page, "screenshotButton")
            const presses = createTemporaryObject(signalSpyComponent, scene, { target: button, signalName: "clicked" })
            mouseClick(field)
            typeText("first half")
            mouseClick(button)
            typeText(" second half")
            keyClick(Qt.Key_Return)
            compare(TestApp.notesInTheLog(), ["first half second half"])
            compare(presses.count, 1)
        }

        function test_theNoteFieldGrowsFromOneToFourLines() {
            TestApp.startSession()
            const page = makePage()
            const field = findChild(page, "noteField")
            mouseClick(field)
            typeText("one")
            tryCompare(field, "height", 17)
            typeText("\n2\n3\n4\n5")
            tryCompare(field, "height", 68)
        }

        function test_theErrorBannerShowsTwoLinesAtMostAndGoesWithTheError() {
            TestApp.startSession()
            const page = makePage()
            const banner = findChild(page, "errorText")
            verify(!banner.visible)
            TestApp.failStreaming("The microphone could not be opened. " + "It is used by another program. ".repeat(8))
            verify(banner.visible)
            tryCompare(banner, "lineCount", 2)
            verify(banner.truncated)
            TestApp.appState.stopSession() // a stop clears the error
            verify(!banner.visible)
        }

        function test_theToolbarFollowsTheLayout_data() {
            return [
                { tag: "horizontal", layoutMode: "horizontal", width: 380, height: 440, settings: true, statusText: true },
                { tag: "vertical", layoutMode: "vertical", width: 500, height: 360, settings: false, statusText: false },
            ]
        }

        function test_theToolbarFollowsTheLayout(data) {
            TestApp.reset({ layoutMode: data.layoutMode })
            TestApp.loadModel()
            TestApp.startSession()
            // Expanded from the recording pill, the page has the panel take its size.
            const root = createTemporaryObject(rootComponent, scene)
            tryVerify(() => findChild(root, "expandButton") !== null && findChild(root, "expandButton").visible)
            root.reports = []
            mouseClick(findChild(root, "expandButton"))
            tryVerify(() => findChild(root, "toolbarDivider") !== null)
            verify(root.reports.length > 0)
            for (const size of root.reports) {
                const asked = TestPanel.sizeFor(size, data.layoutMode)
                compare([asked.width, asked.height], [data.width, data.height])
            }

            const page = makePage({ layoutMode: data.layoutMode })
            compare(findChild(page, "settingsButton") !== null && findChild(page, "settingsButton").visible, data.settings)
            compare(findChild(page, "statusText") !== null, data.statusText)
            const divider = findChild(page, "toolbarDivider")
            compare(data.layoutMode === "vertical" ? divider.width : divider.height, 1)
        }

        function test_withoutASessionTheBodySaysSo() {
            const page = makePage()
            verify(findChild(page, "emptyState").visible)
            compare(findChild(page, "emptyState").text, "No active session")
            verify(!findChild(page, "noteField").visible)
        }
    }
}
