import QtQuick
import QtTest
import Pallwyn

// The live transcript on screen: "Listening...", the rows and their texts, the unconfirmed lines
// and where the list stands as the session grows.
Item {
    id: scene
    width: 380
    height: 300

    Component {
        id: streamComponent
        StreamView {
            anchors.fill: parent
            model: StreamViewModel {
                appState: TestApp.appState
            }
        }
    }

    TestCase {
        name: "Stream"
        when: windowShown

        function init() {
            TestApp.reset({})
            TestApp.loadModel()
            TestApp.startSession()
        }

        function rows(stream) {
            return findChild(stream, "rows")
        }

        // The row views now made, in list order, as their kind and what they show.
        function shownRows(stream) {
            const list = rows(stream)
            const shown = []
            for (let index = 0; index < list.count; ++index) {
                const row = list.itemAtIndex(index)
                if (row)
                    shown.push(row.item)
            }
            return shown
        }

        function test_listeningShowsUntilSomethingIsThere() {
            const stream = createTemporaryObject(streamComponent, scene)
            const listening = findChild(stream, "listeningText")
            verify(listening.parent.visible)
            compare(listening.text, "Listening...")
            TestApp.setPartial(false, "hel")
            verify(!listening.parent.visible)
            TestApp.setPartial(false, "")
            verify(listening.parent.visible)
            TestApp.speak("hello there")
            verify(!listening.parent.visible)
            TestApp.appState.stopSession()
            TestApp.appState.finalizeSession()
            verify(!listening.parent.visible) // not recording: neither indicator nor rows
        }

        function test_rowsShowTheFoldedTranscript() {
            const stream = createTemporaryObject(streamComponent, scene)
            TestApp.speak("alpha")
            TestApp.speak("beta")
            TestApp.hear("gamma")
            TestApp.screenshot()
            TestApp.agentNote("done", "claude")
            TestApp.photoAnnounced("IMG_1.jpg")
            TestApp.speak("delta")
            const list = rows(stream)
            tryCompare(list, "count", 6)
            // The rows are made as the list lays them out, in the frame after the blocks came.
            tryVerify(() => shownRows(stream).length === 6)
            const shown = shownRows(stream)
            compare(findChild(shown[0], "body").text, "alpha beta")
            verify(!findChild(shown[0], "speaker").visible)
            compare(findChild(shown[1], "body").text, "gamma")
            verify(findChild(shown[1], "speaker").visible)
            verify(/^Screenshot \d{1,2}:\d\d [AP]M$/.test(findChild(shown[2], "label").text), findChild(shown[2], "label").text)
            compare(findChild(shown[3], "agent").text, "claude") // drawn in upper case
            compare(findChild(shown[3], "agent").font.capitalization, Font.AllUppercase)
            verify(/^Photo /.test(findChild(shown[4], "label").text))
            compare(findChild(shown[5], "body").text, "delta")

            // A segment of the same source joins the last paragraph: no new row.
            TestApp.speak("epsilon")
            compare(list.count, 6)
            tryCompare(findChild(list.itemAtIndex(5).item, "body"), "text", "delta epsilon")
        }

        // The block views shown, top to bottom, and the unconfirmed microphone line when it shows.
        function drawnBlocks(stream) {
            const drawn = shownRows(stream).filter(item => item && item.height > 0)
            const partial = findChild(stream, "partialMic")
            return partial.visible ? drawn.concat([partial]) : drawn
        }

        function test_aDeliveredPhotoTakesNoSpaceBetweenTheBlocksAroundIt_data() {
            return [
                { tag: "between a paragraph and a note", photoAt: 1 },
                { tag: "before the first block", photoAt: 0 },
                { tag: "last, above the unconfirmed line", photoAt: 2 },
            ]
        }

        function test_aDeliveredPhotoTakesNoSpaceBetweenTheBlocksAroundIt(data) {
            const stream = createTemporaryObject(streamComponent, scene)
            // Speech, a note, speech, with the photo's event at its place among them.
            const steps = [() => TestApp.speak("alpha"), () => TestApp.appState.insertNote("a note")]
            steps.splice(data.photoAt, 0, () => TestApp.photoDelivered("IMG_0042.jpg"))
            steps.forEach(step => step())
            TestApp.setPartial(false, "still talking")
            const list = rows(stream)
            tryCompare(list, "count", 3)
            let drawn = []
            tryVerify(() => (drawn = drawnBlocks(stream)).length === 3)
            // The list's 12 above its first block, then 6 between every two blocks, as though the
            // photo's row were not there.
            compare(drawn[0].mapToItem(list.contentItem, 0, 0).y - list.originY, 12)
            for (let index = 1; index < drawn.length; ++index) {
                const above = drawn[index - 1].mapToItem(list.contentItem, 0, drawn[index - 1].height).y
                compare(drawn[index].mapToItem(list.contentItem, 0, 0).y - above, 6, "gap above block " + index)
            }
        }

        function test_theMicrophonesUnconfirmedLineStandsAboveTheSystemAudiosOne() {
            const stream = createTemporaryObject(streamComponent, scene)
            TestApp.setPartial(true, "from the speakers")
            TestApp.setPartial(false, "from the microphone")
            const mic = findChild(stream, "partialMic")
            const device = findChild(stream, "partialDevice")
            verify(mic.visible && device.visible)
            tryVerify(() => mic.mapToItem(stream, 0, 0).y + mic.height <= device.mapToItem(stream, 0, 0).y)
        }

        function test_theListKeepsTheNewestInView() {
            const stream = createTemporaryObject(streamComponent, scene)
            const list = rows(stream)
            // Texts that share no word, so that none is taken for a repeat of another.
            const words = ["apple", "river", "cloud", "stone", "music", "paper", "light", "green", "table",
                           "horse", "ocean", "pencil", "garden", "window", "bridge", "candle", "forest",
                           "silver", "planet", "mirror", "rocket", "butter", "castle", "dragon", "engine",
                           "falcon", "guitar", "harbor", "island", "jacket", "kettle", "ladder", "magnet",
                           "needle", "orange", "pillow"]
            for (let index = 0; index < 12; ++index) {
                TestApp.speak(words.slice(3 * index, 3 * index + 3).join(" "))
                TestApp.appState.insertNote("note " + index)
            }
            tryCompare(list, "count", 24)
            const bottomOf = item => item ? item.mapToItem(list, 0, item.height).y : NaN
            tryVerify(() => Math.abs(bottomOf(list.itemAtIndex(23)) - list.height) < 1, 5000,
                      "the last row's bottom at the list's bottom")
            // Unconfirmed text scrolls down to itself: its bottom at the list's bottom, the list's
            // bottom padding below it out of view.
            TestApp.setPartial(true, "more to come")
            const partialShownAtTheBottom = () => {
                const partial = findChild(stream, "partialDevice")
                return partial && partial.visible && partial.height > 0 && Math.abs(bottomOf(partial) - list.height) < 1
            }
            tryVerify(partialShownAtTheBottom, 5000, "the unconfirmed line's bottom at the list's bottom")
        }
    }
}
