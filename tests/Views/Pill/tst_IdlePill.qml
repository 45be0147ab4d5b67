import QtQuick
import QtTest
import Pallwyn

// The idle pill: its four sizes, the spinner while the model loads, the disabled start button,
// the toggle's chevron and one callback per click.
Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: pillComponent
        IdlePillView {
            appState: TestApp.appState
            layoutMode: "horizontal"
            expanded: false
        }
    }

    SignalSpy { id: startSpy; signalName: "start" }
    SignalSpy { id: toggleSpy; signalName: "toggleExpand" }
    SignalSpy { id: settingsSpy; signalName: "settings" }
    SignalSpy { id: exportSpy; signalName: "showExport" }
    SignalSpy { id: folderSpy; signalName: "openFolder" }

    TestCase {
        name: "IdlePill"
        when: windowShown

        function init() {
            TestApp.reset({})
        }

        function makePill(properties) {
            const pill = createTemporaryObject(pillComponent, scene, properties)
            for (const spy of [startSpy, toggleSpy, settingsSpy, exportSpy, folderSpy]) {
                spy.target = pill
                spy.clear()
            }
            return pill
        }

        function button(pill, name) {
            return findChild(pill, name)
        }

        function test_sizesAddUpToThePanelFrames_data() {
            return [
                { tag: "horizontal collapsed", layoutMode: "horizontal", expanded: false, width: 68, height: 38 },
                { tag: "horizontal expanded", layoutMode: "horizontal", expanded: true, width: 195, height: 38 },
                { tag: "vertical collapsed", layoutMode: "vertical", expanded: false, width: 38, height: 68 },
                { tag: "vertical expanded", layoutMode: "vertical", expanded: true, width: 38, height: 195 },
            ]
        }

        function test_sizesAddUpToThePanelFrames(data) {
            const pill = makePill({ layoutMode: data.layoutMode, expanded: data.expanded })
            compare(pill.implicitWidth, data.width)
            compare(pill.implicitHeight, data.height)
        }

        function test_theLogoStaysInPlaceWhenTheVerticalPillExpands() {
            const collapsed = makePill({ layoutMode: "vertical", expanded: false })
            const logoCollapsed = findChild(collapsed, "logo").mapToItem(collapsed, 0, 0)
            const expanded = makePill({ layoutMode: "vertical", expanded: true })
            const logoExpanded = findChild(expanded, "logo").mapToItem(expanded, 0, 0)
            compare(logoExpanded.y, logoCollapsed.y)
        }

        function test_whileTheModelLoadsASpinnerTakesTheLogosOrTheStartButtonsPlace() {
            TestApp.beginModelLoad()
            const collapsed = makePill({ expanded: false })
            verify(!findChild(collapsed, "logo").visible)
            compare(collapsed.implicitWidth, 68)
            const expanded = makePill({ expanded: true })
            verify(findChild(expanded, "logo").visible)
            verify(!button(expanded, "startButton").visible)
            TestApp.finishModelLoad()
            verify(findChild(collapsed, "logo").visible)
            verify(button(expanded, "startButton").visible)
        }

        function test_aStartIsPossibleOnlyOnceTheModelHasLoaded() {
            const pill = makePill({ expanded: true })
            // Not loaded (before loading, or after a failed load): shown, but a click does nothing.
            verify(button(pill, "startButton").visible)
            mouseClick(button(pill, "startButton"))
            compare(startSpy.count, 0)
            mouseClick(button(pill, "settingsButton"))
            mouseClick(button(pill, "openFolderButton"))
            mouseClick(button(pill, "exportButton"))
            mouseClick(button(pill, "toggleButton"))
            compare([settingsSpy.count, folderSpy.count, exportSpy.count, toggleSpy.count], [1, 1, 1, 1])
            TestApp.loadModel()
            mouseClick(button(pill, "startButton"))
            compare(startSpy.count, 1)
        }

        function test_theToggleShowsWhichWayThePillWillGo_data() {
            return [
                { tag: "horizontal collapsed", layoutMode: "horizontal", expanded: false, symbol: "chevron.right" },
                { tag: "horizontal expanded", layoutMode: "horizontal", expanded: true, symbol: "chevron.left" },
                { tag: "vertical collapsed", layoutMode: "vertical", expanded: false, symbol: "chevron.down" },
                { tag: "vertical expanded", layoutMode: "vertical", expanded: true, symbol: "chevron.up" },
            ]
        }

        function test_theToggleShowsWhichWayThePillWillGo(data) {
            const pill = makePill({ layoutMode: data.layoutMode, expanded: data.expanded })
            compare(button(pill, "toggleButton").symbol, data.symbol)
            compare(button(pill, "settingsButton").visible, data.expanded)
        }
    }
}
