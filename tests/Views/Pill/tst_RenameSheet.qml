import QtQuick
import QtTest
import Pallwyn

// The end-of-session sheet: the topics it offers, the topic field, Back and Skip turning into Back
// and Add, and what each button does.
Item {
    id: scene
    width: 400
    height: 320

    Component {
        id: sheetComponent
        RenameSessionSheet {
            appState: TestApp.appState
            width: 380
            height: 290
        }
    }

    TestCase {
        name: "RenameSheet"
        when: windowShown

        function init() {
            TestApp.reset({})
            TestApp.loadModel()
            TestApp.startSession()
            TestApp.advance(125000)
            TestApp.appState.stopSession()
        }

        function typeInto(sheet, name, text) {
            mouseClick(findChild(sheet, name))
            for (const character of text)
                keyClick(character)
        }

        function test_theTopicListLeavesOutUntitled() {
            TestApp.makeTopics(["Work", "Untitled", "untitled", "Ideas"])
            const sheet = createTemporaryObject(sheetComponent, scene)
            const list = findChild(sheet, "topicList")
            compare(list.items, ["Ideas", "Untitled".toLowerCase(), "Work"].sort())
            compare(findChild(sheet, "topicTriggerText").text, "Select topic...")
            list.itemSelected("Work")
            compare(findChild(sheet, "topicTriggerText").text, "Work")
            compare(list.selectedItem, "Work")
            verify(!list.isHeaderSelected)
        }

        function test_theTopicTriggerOpensAndClosesTheCard() {
            TestApp.makeTopics(["Work"])
            const sheet = createTemporaryObject(sheetComponent, scene)
            const list = findChild(sheet, "topicList")
            const trigger = findChild(sheet, "topicTrigger")
            mouseClick(trigger)
            tryVerify(() => list.isOpen)
            mouseClick(trigger)
            tryVerify(() => !list.isOpen)
            // The press's queued report, delivered, leaves the card closed.
            const mark = TestDesktop.postMark()
            tryVerify(() => TestDesktop.markDelivered(mark))
            verify(!list.isOpen)
        }

        function test_withOnlyUntitledTheTopicIsTyped() {
            TestApp.makeTopics(["Untitled"])
            const sheet = createTemporaryObject(sheetComponent, scene)
            verify(!findChild(sheet, "topicList"))
            compare(findChild(findChild(sheet, "topicField"), "hint").text, "e.g. Work, Research, Ideas...")
        }

        function test_newTopicReplacesTheListForGood() {
            TestApp.makeTopics(["Work"])
            const sheet = createTemporaryObject(sheetComponent, scene)
            findChild(sheet, "topicList").headerSelected()
            tryVerify(() => findChild(sheet, "topicList") === null)
            verify(findChild(sheet, "topicField"))
        }

        function test_skipTurnsIntoAddOnceBothTextsAreFilled() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            const back = findChild(sheet, "backButton")
            const finish = findChild(sheet, "finishButton")
            compare([back.item.text, finish.item.text], ["Back", "Skip"])
            verify(back.item instanceof PrimaryButton)
            typeInto(sheet, "topicField", "Work")
            compare(finish.item.text, "Skip")
            typeInto(sheet, "titleField", " ")
            compare([back.item.text, finish.item.text], ["Back", "Add"])
            verify(back.item instanceof GhostButton)
            verify(finish.item instanceof PrimaryButton)
        }

        function test_aTapOnTheFieldsPaddingPutsTheCaretInIt() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            const title = findChild(sheet, "titleField")
            mouseClick(title, 4, 4)
            verify(findChild(title, "input").activeFocus)
        }

        // Tab and Shift+Tab move between the two fields and never reach a button, so the words
        // typed after Tab go into the title, and a Space never presses Back.
        function test_tabMovesBetweenTopicAndTitle() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            const topic = findChild(findChild(sheet, "topicField"), "input")
            const title = findChild(findChild(sheet, "titleField"), "input")
            typeInto(sheet, "topicField", "Research")
            keyClick(Qt.Key_Tab)
            verify(title.activeFocus)
            for (const character of "Weekly standup")
                keyClick(character)
            compare([topic.text, title.text], ["Research", "Weekly standup"])
            keyClick(Qt.Key_Tab)
            verify(topic.activeFocus, "from the title on to the topic again")
            keyClick(Qt.Key_Backtab)
            verify(title.activeFocus, "and back")
            keyClick(Qt.Key_Backtab)
            verify(topic.activeFocus)
            verify(TestApp.appState.showRenameSheet)
            verify(!TestApp.appState.isRecording)
        }

        // With the topic picked from a list the title is the one field: Tab and Space after it
        // stay in it and never press Back.
        function test_withATopicListTabKeepsTheTitle() {
            TestApp.makeTopics(["Work"])
            const sheet = createTemporaryObject(sheetComponent, scene)
            const title = findChild(findChild(sheet, "titleField"), "input")
            typeInto(sheet, "titleField", "Plan")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Backtab)
            keyClick(Qt.Key_Space)
            verify(title.activeFocus)
            compare(title.text, "Plan  ")
            verify(TestApp.appState.showRenameSheet)
        }

        function test_theDurationStandsStill() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            compare(findChild(sheet, "duration").text, "00:02:05")
            TestApp.advance(5000)
            compare(findChild(sheet, "duration").text, "00:02:05")
        }

        function test_skipClosesTheSessionUnderItsNames() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            mouseClick(findChild(sheet, "finishButton"))
            verify(!TestApp.appState.showRenameSheet)
            verify(!TestApp.appState.hasCurrentSession)
            compare(TestApp.openedFolders().length, 0)
        }

        function test_addWithoutAnOpenSessionOpensNoFolder() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            TestApp.appState.finalizeSession()
            typeInto(sheet, "topicField", "Work")
            typeInto(sheet, "titleField", "Plan")
            mouseClick(findChild(sheet, "finishButton"))
            compare(TestApp.openedFolders().length, 0)
        }

        function test_backRecordsOnInTheSameSession() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            mouseClick(findChild(sheet, "backButton"))
            tryVerify(() => TestApp.appState.isRecording)
            verify(TestApp.appState.isPillExpanded)
            verify(!TestApp.appState.showRenameSheet)
        }
    }
}
