import QtQuick
import QtTest
import Pallwyn

// The collapsed recording pill: the time or the pairing code, the screenshot's check mark, and the
// note input with its buttons, its trimming and its growth.
Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: pillComponent
        CollapsedPillView {
            appState: TestApp.appState
            layoutMode: "horizontal"
        }
    }

    Component { id: signalSpyComponent; SignalSpy {} }

    SignalSpy { id: inputSpy; signalName: "inputModeChanged" }
    SignalSpy { id: resizeSpy; signalName: "resizeNeeded" }
    SignalSpy { id: stopSpy; signalName: "stop" }
    SignalSpy { id: expandSpy; signalName: "expand" }

    TestCase {
        name: "CollapsedPill"
        when: windowShown

        function init() {
            TestApp.reset({})
            TestApp.loadModel()
            TestApp.startSession()
        }

        function makePill(layoutMode) {
            const pill = createTemporaryObject(pillComponent, scene, { layoutMode: layoutMode || "horizontal" })
            for (const spy of [inputSpy, resizeSpy, stopSpy, expandSpy]) {
                spy.target = pill
                spy.clear()
            }
            return pill
        }

        function typeText(text) {
            for (const character of text) {
                if (character === "\n")
                    keyClick(Qt.Key_Return, Qt.ShiftModifier)
                else
                    keyClick(character)
            }
        }

        function test_aPairingPhoneTurnsTheTimeIntoTheCodeInTheHorizontalPillOnly() {
            const pill = makePill()
            const status = findChild(pill, "statusText")
            TestApp.advance(3723000)
            compare(status.text, "01:02:03")
            TestApp.pairingPending()
            const code = TestApp.appState.companionServer.pairCode
            compare(status.text, code.substring(0, 4) + " " + code.substring(4))
            const vertical = makePill("vertical")
            verify(!findChild(vertical, "statusText"))
            compare(findChild(vertical, "timerValue").text, "1.0")
            TestApp.companionActive()
            compare(status.text, TestApp.appState.elapsedTimeString)
        }

        // An error of the session (a note that could not be saved, say) shows in the small pill too:
        // its sign takes the recording dot's place, and pressing it opens the expanded pill, whose
        // banner holds the text.
        function test_theSessionsErrorSignTakesTheDotsPlaceInBothLayouts() {
            const message = "The note could not be saved: No space left on device"
            const pills = [makePill("horizontal"), makePill("vertical")]
            for (const pill of pills) {
                verify(findChild(pill, "recordingDot").visible, pill.layoutMode)
                verify(!findChild(pill, "errorSign").visible, pill.layoutMode)
            }
            TestApp.failStreaming(message)
            for (const pill of pills) {
                const sign = findChild(pill, "errorSign")
                verify(sign.visible, pill.layoutMode)
                verify(!findChild(pill, "recordingDot").visible, pill.layoutMode)
                compare(sign.Accessible.name, message)
                expandSpy.target = pill
                expandSpy.clear()
                mouseClick(sign)
                compare(expandSpy.count, 1, pill.layoutMode)
            }
        }

        function test_aScreenshotShowsTheCheckMarkForOneAndAHalfSeconds() {
            const pill = makePill()
            verify(findChild(pill, "scissors").visible)
            TestApp.screenshot()
            verify(findChild(pill, "checkmark").visible)
            TestApp.advance(1499)
            verify(findChild(pill, "checkmark").visible)
            TestApp.advance(1)
            verify(findChild(pill, "scissors").visible)
        }

        function test_theNoteInputSendsTrimmedNotesAndStaysOpen() {
            const pill = makePill()
            mouseClick(findChild(pill, "noteButton"))
            compare(inputSpy.count, 1)
            compare(inputSpy.signalArguments[0][0], true)
            const field = findChild(pill, "noteField")
            tryVerify(() => field.editor.activeFocus)

            typeText("  \n ")
            verify(findChild(pill, "cancelButton").visible)
            verify(!findChild(pill, "sendButton").visible)
            keyClick(Qt.Key_Return) // blank: nothing is sent, the white space stays
            compare(TestApp.notesInTheLog(), [])
            compare(pill.noteText, "  \n ")

            // Sent trimmed at both ends, its lines kept.
            typeText("words\n more words \n")
            verify(findChild(pill, "sendButton").visible)
            mouseClick(findChild(pill, "sendButton"))
            compare(TestApp.notesInTheLog(), ["words\n more words"])
            compare(pill.noteText, "")
            verify(pill.isInputMode)
            verify(findChild(pill, "cancelButton").visible)
        }

        // Words typed after a click on Send or Screenshot go on into the field; the Space among them
        // takes no second screenshot.
        function test_theFieldKeepsTheKeysThroughSendAndScreenshot() {
            const pill = makePill()
            const screenshots = createTemporaryObject(signalSpyComponent, scene, { target: pill, signalName: "screenshot" })
            mouseClick(findChild(pill, "noteButton"))
            const field = findChild(pill, "noteField")
            tryVerify(() => field.editor.activeFocus)
            typeText("note one")
            mouseClick(findChild(pill, "sendButton"))
            typeText("note two")
            keyClick(Qt.Key_Return)
            compare(TestApp.notesInTheLog(), ["note one", "note two"])

            typeText("first half")
            mouseClick(findChild(pill, "inputScreenshotButton"))
            compare(screenshots.count, 1)
            typeText(" second half")
            keyClick(Qt.Key_Return)
            compare(TestApp.notesInTheLog(), ["note one", "note two", "first half second half"])
            compare(screenshots.count, 1)
            verify(field.editor.activeFocus)
        }

        function test_cancelClosesTheInputAndStopClosesItBeforeStopping() {
            const pill = makePill()
            mouseClick(findChild(pill, "noteButton"))
            mouseClick(findChild(pill, "cancelButton"))
            verify(!pill.isInputMode)
            compare(inputSpy.count, 2)
            compare(inputSpy.signalArguments[1][0], false)

            mouseClick(findChild(pill, "noteButton"))
            findChild(pill, "noteField").editor.forceActiveFocus()
            typeText("unsent")
            mouseClick(findChild(pill, "stopButton"))
            verify(!pill.isInputMode)
            compare(pill.noteText, "")
            compare(inputSpy.signalArguments[3][0], false)
            compare(stopSpy.count, 1)
            compare(TestApp.notesInTheLog(), []) // the unsent note is dropped
        }

        function test_theFieldGrowsToFourLinesAndThePillAsksToBeMeasured() {
            const pill = makePill()
            mouseClick(findChild(pill, "noteButton"))
            compare(pill.implicitHeight, 76)
            const field = findChild(pill, "noteField")
            field.editor.forceActiveFocus()
            typeText("one\ntwo")
            tryVerify(() => resizeSpy.count > 0)
            compare(pill.implicitHeight, 58 + field.height)
            typeText("\nthree\nfour\nfive\nsix")
            tryCompare(field, "height", 72)
            compare(pill.implicitHeight, 130)
        }

        function test_theCancelCommandClosesTheInput() {
            const pill = makePill()
            mouseClick(findChild(pill, "noteButton"))
            findChild(pill, "noteField").editor.forceActiveFocus()
            typeText("x")
            keyClick(Qt.Key_Period, Qt.ControlModifier)
            verify(!pill.isInputMode)
            compare(pill.noteText, "")
        }
    }
}
