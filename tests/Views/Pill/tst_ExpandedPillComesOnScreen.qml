import QtQuick
import QtTest
import Pallwyn

// The expanded recording pill coming on screen over a transcript longer than its list, the way
// the program brings it: the collapsed pill's expand button (the panel takes the expanded frame
// before the page is made), the expand shortcut and the way back from the settings page (the
// page is made first and then reports its frame); with and without the error banner, in both
// layouts. Once the page is laid out, the newest row's bottom edge is at the bottom of the list's
// visible area, the list's own padding below it out of view.
Item {
    id: scene
    width: 700
    height: 700

    // Stands in for the panel: it takes the frame of each size report at once, as the panel
    // controller gives it to the root view.
    Component {
        id: panelComponent
        Item {
            id: panel
            property alias root: rootView
            width: 216
            height: 38
            PillContentView {
                id: rootView
                anchors.fill: parent
                appState: TestApp.appState
                onResize: size => {
                    const frame = TestPanel.sizeFor(size, TestApp.appState.layoutMode)
                    panel.width = frame.width
                    panel.height = frame.height
                }
                onShowSettings: TestApp.appState.showSettings = true
                onHideSettings: TestApp.appState.showSettings = false
            }
        }
    }

    TestCase {
        name: "ExpandedPillComesOnScreen"
        when: windowShown

        function visibleButton(root, names) {
            for (const name of names) {
                const button = findChild(root, name)
                if (button && button.visible)
                    return button
            }
            return null
        }

        function click(root, names) {
            let button = null
            tryVerify(() => (button = visibleButton(root, names)) !== null, 5000, names.join(" or "))
            for (let laidOut = button; laidOut; laidOut = laidOut.parent)
                waitForItemPolished(laidOut)
            mouseClick(button)
        }

        function fillTranscript(rows) {
            if (rows === "speech") {
                // Texts that share no word, so that none is taken for a repeat of another.
                const words = ["apple", "river", "cloud", "stone", "music", "paper", "light", "green", "table",
                               "horse", "ocean", "pencil", "garden", "window", "bridge", "candle", "forest",
                               "silver", "planet", "mirror", "rocket", "butter", "castle", "dragon", "engine",
                               "falcon", "guitar", "harbor", "island", "jacket", "kettle", "ladder", "magnet",
                               "needle", "orange", "pillow"]
                for (let index = 0; index < 12; ++index) {
                    const said = words.slice(3 * index, 3 * index + 3).join(" ")
                    if (index % 2 === 0)
                        TestApp.speak(said)
                    else
                        TestApp.hear(said)
                }
                TestApp.agentNote("The newest row, an agent's note.", "claude")
            } else {
                for (let index = 1; index <= 30; ++index)
                    TestApp.agentNote("Agent note " + index, "claude")
            }
        }

        function comeOnScreen(root, way) {
            switch (way) {
            case "expand button":
                click(root, ["expandButton"])
                break
            case "expand shortcut":
                TestApp.appState.isPillExpanded = true
                break
            case "back from settings":
                // Opened on the expanded pill (horizontal) or on the idle pill before the session
                // started (the vertical toolbar has no settings button).
                TestApp.appState.isPillExpanded = true
                TestApp.appState.showSettings = true
                tryVerify(() => findChild(root, "closeButton") !== null)
                click(root, ["closeButton"])
                break
            }
        }

        function test_theNewestRowEndsAtTheVisibleBottom_data() {
            const cases = []
            for (const layoutMode of ["horizontal", "vertical"]) {
                for (const way of ["expand button", "expand shortcut", "back from settings"]) {
                    for (const banner of [false, true]) {
                        cases.push({ tag: [layoutMode, way, banner ? "error banner" : "no banner"].join(", "),
                                     layoutMode: layoutMode, way: way, banner: banner,
                                     rows: banner ? "agent notes" : "speech" })
                    }
                }
            }
            return cases
        }

        function test_theNewestRowEndsAtTheVisibleBottom(data) {
            TestApp.reset({ layoutMode: data.layoutMode })
            TestApp.loadModel()
            TestApp.startSession()
            if (data.banner)
                TestApp.failStreaming("Tokenizer not loaded")
            fillTranscript(data.rows)
            const panel = createTemporaryObject(panelComponent, scene)
            const root = panel.root
            tryVerify(() => visibleButton(root, ["expandButton"]) !== null)

            comeOnScreen(root, data.way)
            const expanded = TestPanel.sizeFor(3, data.layoutMode)
            tryCompare(panel, "height", expanded.height)
            let list = null
            tryVerify(() => (list = findChild(root, "rows")) !== null && list.visible)
            compare(findChild(root, "errorText").visible, data.banner)
            // The page drawn and laid out: its frame, the banner, the list's height.
            waitForRendering(panel)
            waitForRendering(panel)
            verify(list.contentHeight > list.height, "the transcript is longer than the list")
            const newest = list.itemAtIndex(list.count - 1)
            verify(newest !== null, "the newest row is made")
            compare(newest.mapToItem(list, 0, newest.height).y, list.height,
                    "the newest row's bottom edge at the bottom of the visible area")
        }
    }
}
