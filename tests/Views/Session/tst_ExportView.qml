import QtQuick
import QtTest
import Pallwyn

// The export page as the panel shows it, 380 by 500: its rows, ticks, Copy, Save, the bottom fade
// and the interface language.
Item {
    id: root
    width: 380
    height: 500

    property int dismissals: 0

    Component {
        id: pageComponent
        ExportView {
            anchors.fill: parent
            appState: test.state
            onDismissed: root.dismissals += 1
        }
    }

    TestCase {
        id: test
        name: "ExportView"
        when: windowShown

        property var page: null
        property AppState state: null

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
            TestPages.setLanguage("en")
            state = TestPages.newState()
            root.dismissals = 0
        }

        SignalSpy { id: loaded; signalName: "topicsLoaded" }

        // Shows the page and waits for its list, which is made off the main thread.
        function show() {
            page = createTemporaryObject(pageComponent, root)
            loaded.clear()
            loaded.target = page.exportModel
            loaded.wait(5000)
            list().forceLayout()
            return page
        }

        function find(name) {
            const item = findChild(page, name)
            verify(item !== null, name)
            return item
        }

        function list() { return find("scrollArea") }

        // The delegate of a row, made so it can be clicked.
        function rowAt(index) {
            list().positionViewAtIndex(index, ListView.Contain)
            list().forceLayout()
            return list().itemAtIndex(index)
        }

        function test_ticksFollowClicksOnTheBoxesAndTheFooterCounts() {
            TestPages.addSession("Work", "2026-03-05_090000_Standup_aaaa", "standup\n")
            TestPages.addSession("Work", "2026-03-05_100000_Design review_bbbb", "review\n")
            show()
            compare(list().count, 3)
            compare(find("selectedCount").text, "2 selected")

            mouseClick(findChild(rowAt(1), "sessionBox"))
            compare(find("selectedCount").text, "1 selected")
            compare(rowAt(0).checkState, 1)

            mouseClick(findChild(rowAt(0), "topicBox"))
            compare(find("selectedCount").text, "2 selected")
            mouseClick(findChild(rowAt(0), "topicBox"))
            compare(find("selectedCount").text, "No sessions selected")
            verify(!find("copyButton").enabled)
            verify(!find("saveButton").enabled)

            mouseClick(find("selectAll"))
            compare(find("selectedCount").text, "2 selected")
            mouseClick(findChild(rowAt(0), "chevron"))
            compare(list().count, 1)
            mouseClick(find("deselectAll"))
            compare(find("selectedCount").text, "No sessions selected")
        }

        // Tab and Space after a click reach none of the rows' buttons.
        function test_keysAfterAClickTickNothing() {
            TestPages.addSession("Work", "2026-03-05_090000_Standup_aaaa", "standup\n")
            TestPages.addSession("Work", "2026-03-05_100000_Design review_bbbb", "review\n")
            show()
            mouseClick(find("selectAll"))
            for (let round = 0; round < 4; ++round) {
                keyClick(Qt.Key_Tab)
                keyClick(Qt.Key_Space)
            }
            compare(find("selectedCount").text, "2 selected")
            compare(list().count, 3, "the topic stays open")
        }

        function test_copyShowsASpinnerThenACheckMarkThenItsTextAgain() {
            TestPages.addSession("Work", "2026-03-05_090000_Standup_aaaa", "standup\n")
            show()
            const copy = find("copyButton")
            mouseClick(copy)
            verify(!copy.enabled)
            tryVerify(() => TestPages.clipboardWrites() === 1, 5000)
            compare(TestPages.clipboardText(), "# Topic: Work / Session: Standup\n\nstandup\n")
            TestPages.advance(300)
            verify(page.exportModel.isCopyDone)
            mouseClick(copy)
            compare(TestPages.clipboardWrites(), 1, "no second copy before the check mark has gone")
            TestPages.advance(1500)
            verify(copy.enabled)
            verify(!page.exportModel.isCopyDone)
        }

        function test_saveAsksForAFolderWithThePagesWordsAndSaysWhatItKept() {
            TestPages.addSession("Work", "a", "A\n")
            const target = TestPages.newFolder()
            show()
            TestPages.answerFolderDialog("")
            mouseClick(find("saveButton"))
            compare(TestPages.folderDialogsShown(), 1)
            compare(TestPages.lastFolderDialogPrompt(), "Choose")
            compare(TestPages.lastFolderDialogMessage(), "Select a folder to export sessions")
            compare(TestPages.filesUnder(target), [])

            TestPages.answerFolderDialog(target)
            mouseClick(find("saveButton"))
            compare(TestPages.folderDialogsShown(), 2)
            tryVerify(() => find("saveButton").enabled, 5000)
            compare(TestPages.filesUnder(target), ["Work/a/Session.md=A\n"])
            verify(!find("saveNotice").visible)

            tryVerify(() => find("saveButton").enabled, 5000)
            mouseClick(find("saveButton"))
            tryCompare(find("saveNotice"), "text", "1 skipped: Session.md already there", 5000)
            verify(find("saveNotice").visible)
        }

        function test_theFadeShowsWhileMoreLiesBelowAndLetsClicksThrough() {
            TestPages.addSessions(3, 20)
            show()
            const frame = find("bottomFade")
            compare(frame.opacity, 1)
            // The row under the fade takes the click.
            const area = list()
            const below = area.indexAt(20, area.contentY + area.height - 10)
            verify(below > 0)
            const before = page.exportModel.selectedCount
            const box = findChild(area.itemAtIndex(below), below % 21 === 0 ? "topicBox" : "sessionBox")
            const point = box.mapToItem(area, box.width / 2, box.height / 2)
            verify(point.y > area.height - 32, "the box lies under the fade")
            mouseClick(box)
            verify(page.exportModel.selectedCount < before)

            area.positionViewAtEnd()
            area.forceLayout()
            tryCompare(frame, "opacity", 0)
        }

        function test_aShortListHasNoFade() {
            TestPages.addSession("Work", "a", "A\n")
            show()
            compare(find("bottomFade").opacity, 0)
        }

        function test_theListKeepsItsOwn20AndTheFrames20BeforeItsEnd() {
            TestPages.addSession("Work", "a", "A\n")
            show()
            const area = list()
            const last = rowAt(1)
            // 20 of the list, 20 of the frame, and the 1-point sentinel.
            compare(area.originY + area.contentHeight - (last.y + last.height), 41)
        }

        function test_theFadeTakesThePageColourOfTheTheme() {
            TestPages.addSessions(2, 20)
            show()
            const fade = find("bottomFade")
            compare(fade.gradient.stops[1].color, Qt.rgba(24 / 255, 24 / 255, 24 / 255, 1))
            ThemeManager.appTheme = AppTheme.Light
            compare(fade.gradient.stops[1].color, Qt.rgba(1, 1, 1, 1))
            compare(find("pageTitle").color, Qt.rgba(26 / 255, 26 / 255, 26 / 255, 1))
        }

        function test_switchingTheLanguageRelabelsTheShownPageAtOnce() {
            TestPages.addSession("Work", "a", "A\n")
            show()
            compare(find("pageTitle").text, "Share with your AI")
            TestPages.setLanguage("zh-Hans")
            compare(find("pageTitle").text, "导出给 AI")
            compare(find("copyButton").text, "复制")
            compare(find("saveButton").text, "保存")
            compare(find("selectAll").text, "全选")
            compare(find("selectedCount").text, "1 selected", "the count is shown as it is")
            mouseClick(find("deselectAll"))
            compare(find("selectedCount").text, "未选择会话")
            TestPages.setLanguage("en")
            compare(find("selectedCount").text, "No sessions selected")
            compare(find("pageTitle").text, "Share with your AI")
        }

        function test_theCloseButtonLeavesThePage() {
            show()
            mouseClick(find("closeButton"))
            compare(root.dismissals, 1)
        }
    }
}
