import QtQuick
import QtTest
import Pallwyn

// The root view over a real application state: the page the panel shows and the size classes it
// reports through the session's cycle, recorded as the panel controller would receive them.
Item {
    id: scene
    width: 600
    height: 600

    // The size classes, in the order of their numbers.
    readonly property var sizes: ["collapsedIdle", "expandedIdle", "recordingMini", "expanded", "settings",
                                  "export", "renameSession", "onboarding"]

    // Stands in for the panel controller: records what the root view asks of it, and carries out
    // the page callbacks as the controller does (they set the application state's flags).
    QtObject {
        id: panel
        property var reports: []
        property var inputModes: []
        function take() {
            const taken = reports
            reports = []
            return taken
        }
    }

    Component {
        id: rootComponent
        PillContentView {
            appState: TestApp.appState
            onResize: size => panel.reports.push(scene.sizes[size])
            onInputModeChanged: isInputMode => panel.inputModes.push(isInputMode)
            onShowSettings: TestApp.appState.showSettings = true
            onHideSettings: TestApp.appState.showSettings = false
            onShowExport: TestApp.appState.showExportView = true
            onHideExport: TestApp.appState.showExportView = false
        }
    }

    TestCase {
        id: test
        name: "PillContentView"
        when: windowShown

        property PillContentView root

        function init() {
            TestApp.reset({})
            TestApp.loadModel()
            panel.reports = []
            panel.inputModes = []
            root = createTemporaryObject(rootComponent, scene)
            settle()
        }

        // Lets the router settle; returns the reports since the last look. The router settles in
        // a queued call, and what it changes can queue another: marks are queued, two at least,
        // until one comes back with no new report before it.
        function settle() {
            let count = -1
            for (let round = 0; round < 2 || panel.reports.length !== count; ++round) {
                count = panel.reports.length
                const mark = TestDesktop.postMark()
                tryVerify(() => TestDesktop.markDelivered(mark))
            }
            return panel.take()
        }

        function page(name) {
            return findChild(root, name)
        }

        function click(name) {
            const item = findChild(root, name)
            verify(item, name)
            verify(item.visible, name + " is shown")
            for (let laidOut = item; laidOut; laidOut = laidOut.parent)
                waitForItemPolished(laidOut) // the row that places it too
            mouseClick(item)
        }

        function test_theSessionCycle() {
            click("toggleButton")
            compare(settle(), ["expandedIdle"])
            click("toggleButton")
            compare(settle(), ["collapsedIdle"])

            TestApp.startSession()
            compare(settle(), ["recordingMini", "recordingMini"])
            verify(page("horizontalForm"))

            click("expandButton")
            compare(settle(), ["expanded", "expanded"])
            click("collapseButton")
            compare(settle(), ["recordingMini", "recordingMini"])

            click("expandButton")
            settle()
            click("stopButton")
            compare(settle(), ["renameSession", "renameSession"])
            verify(page("heading"))

            click("backButton")
            compare(settle(), ["expanded", "expanded"])
            verify(TestApp.appState.isRecording)

            click("stopButton")
            compare(settle(), ["renameSession", "renameSession"])
            click("finishButton") // Skip
            compare(settle(), ["collapsedIdle", "collapsedIdle"])
            verify(page("toggleButton"))
        }

        function test_theNoteFieldOpensInTheInputFrameAndClosesBeforeTheSheet() {
            TestApp.startSession()
            settle()
            click("noteButton")
            compare(panel.inputModes, [true])
            compare(settle(), [])
            compare(root.implicitWidth, 280)
            compare(root.implicitHeight, 76)

            // A second line: the pill asks to be measured again.
            const field = page("noteField")
            field.editor.forceActiveFocus()
            keyClick("a")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            keyClick("b")
            tryVerify(() => panel.reports.indexOf("recordingMini") >= 0, 5000, "measured again")
            settle()
            verify(root.implicitHeight > 76)

            click("stopButton")
            compare(panel.inputModes, [true, false])
            compare(settle(), ["renameSession", "renameSession"])
        }

        function test_exportAndSettingsPages() {
            click("toggleButton")
            settle()
            click("openFolderButton")
            compare(TestApp.openedFolders(), [TestApp.storageRoot() + "/sessions"])
            click("exportButton")
            compare(settle(), ["export", "export"])
            TestApp.appState.showExportView = false
            compare(settle(), ["expandedIdle", "expandedIdle"])
            click("settingsButton")
            compare(settle(), ["settings"])
            TestApp.appState.showSettings = false
            compare(settle(), ["expandedIdle"])
        }

        function test_addFilesTheSessionAndShowsItsFolder() {
            TestApp.makeTopics(["Work"])
            TestApp.startSession()
            settle()
            TestApp.appState.stopSession()
            settle()
            const title = page("titleField")
            mouseClick(title)
            keyClick("S"); keyClick("t"); keyClick("a"); keyClick("n"); keyClick("d")
            // Only the title: still Back and Skip.
            compare(page("finishButton").item.text, "Skip")
            page("topicList").itemSelected("Work")
            compare(page("finishButton").item.text, "Add")
            click("finishButton")
            compare(settle(), ["collapsedIdle", "collapsedIdle"])
            const opened = TestApp.openedFolders()
            compare(opened.length, 1)
            verify(opened[0].indexOf("/sessions/Work/") > 0, opened[0])
            verify(opened[0].indexOf("_Stand_") > 0, opened[0])
        }

        function test_aLayoutSwitchRedrawsThePillWithoutAReport() {
            TestApp.startSession()
            settle()
            TestApp.appState.layoutMode = "vertical"
            compare(settle(), [])
            verify(page("verticalForm"))
        }
    }
}
