import QtQuick
import QtTest
import Pallwyn

// The settings page as the panel shows it, 380 by 565, over an application state on fakes.
Item {
    id: root
    width: 380
    height: 565

    property int dismissals: 0

    Component {
        id: pageComponent
        SettingsView {
            anchors.fill: parent
            appState: test.state
            onDismissed: root.dismissals += 1
        }
    }

    TestCase {
        id: test
        name: "SettingsView"
        when: windowShown

        property var page: null
        property AppState state: null

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
            TestPages.setLanguage("en")
            root.dismissals = 0
        }

        function show(settings, installedApps) {
            state = TestPages.newState(settings || {}, installedApps || [])
            page = createTemporaryObject(pageComponent, root)
            waitForRendering(page)
            return page
        }

        function find(name, within) {
            const item = findChild(within || page, name)
            verify(item !== null, name)
            return item
        }

        // Scrolls the page until item is in view, then clicks it.
        function click(item) {
            const area = find("scrollArea")
            const top = item.mapToItem(area.contentItem, 0, 0).y
            area.contentY = Math.max(area.originY, Math.min(top - 40, area.originY + area.contentHeight - area.height))
            waitForItemPolished(item.parent)
            mouseClick(item)
        }

        // Everything queued so far has been delivered (the list's relayout after a change of its
        // header's height among it).
        function waitForQueuedEvents() {
            const mark = TestDesktop.postMark()
            tryVerify(() => TestDesktop.markDelivered(mark))
        }

        // The rows of the open card of a dropdown anchor.
        function cardRows(anchor) {
            tryVerify(() => anchor.cardWindow.visible)
            return anchor.cardWindow.card
        }

        function test_segmentsWriteTheirSettingAtOnce() {
            show()
            click(find("segment_vertical", find("layoutControl")))
            compare(state.layoutMode, "vertical")
            click(find("segment_2", find("themeControl")))
            compare(ThemeManager.appTheme, AppTheme.Light)
            compare(find("pageTitle").color, Qt.rgba(26 / 255, 26 / 255, 26 / 255, 1))
            click(find("segment_both", find("captureModeControl")))
            compare(state.audioCaptureMode, "both")
            compare(find("captureModeCaption").text, "Captures mic + device audio — experimental, may have rough edges")
        }

        // A section that grows or shrinks under the reader (the capture caption takes a second
        // line) leaves the page where it was instead of sending it back to its top.
        function test_aBodyThatChangesHeightKeepsTheReadersPlace() {
            show()
            const area = find("scrollArea")
            const control = find("captureModeControl")
            click(find("segment_mic", control))
            const placeBefore = control.mapToItem(area, 0, 0).y
            verify(area.contentY > area.originY + 40, "scrolled down to the capture mode")
            for (const value of ["both", "mic", "both"]) {
                mouseClick(find("segment_" + value, control))
                waitForItemPolished(area)
                waitForQueuedEvents()
                compare(control.mapToItem(area, 0, 0).y, placeBefore, value)
            }
        }

        function test_systemAudioOnlyTakesTheMicrophoneSectionAway() {
            show()
            const section = find("audioInputSection")
            verify(section.visible)
            const capture = find("captureModeControl")
            const height = section.height
            const before = capture.y
            click(find("segment_device", capture))
            verify(!section.visible)
            waitForItemPolished(capture.parent)
            compare(before - capture.y, height, "its title, picker and gap all go")
            compare(find("captureModeCaption").text, "Captures system/device audio only")
        }

        function test_theSpeechEngineFollowsTheModelLoad() {
            show()
            compare(find("modelStatus").text, "Not Loaded")
            compare(find("modelStatus").color, Theme.tertiary)
            verify(!find("retryButton").visible)
            verify(!find("modelProgress").visible)
            compare(find("modelName").text, "fake-model")

            TestPages.failModelLoad("Out of memory")
            compare(find("modelStatus").text, "Error")
            compare(find("modelStatus").color, Theme.pallwynRecording)
            compare(find("modelError").text, "Out of memory")
            verify(find("retryButton").visible)

            TestPages.holdModelLoad()
            tryCompare(find("modelStatus"), "text", "Loading...")
            verify(find("modelProgress").visible)
            verify(!find("retryButton").visible)
            verify(!find("modelError").visible)
            TestPages.releaseModelLoad()
            tryCompare(find("modelStatus"), "text", "Ready", 5000)
            compare(find("modelStatus").color, Theme.pallwynGreen)
            verify(!find("modelProgress").visible)
        }

        function test_retryLoadsTheModelAgain() {
            show()
            TestPages.failModelLoad("Out of memory")
            click(find("retryButton"))
            tryCompare(find("modelStatus"), "text", "Ready", 5000)
        }

        function test_theMicrophonePickerNamesTheDeviceInEffectAndChoosesAnother() {
            show()
            compare(find("microphoneTrigger").text, "System Default (Desk Microphone)")
            click(find("microphoneTrigger"))
            const picker = find("microphonePicker")
            const card = cardRows(picker.anchor)
            const rows = findChild(card, "rows")
            verify(rows !== null)
            let headset = null
            for (let i = 0; i < rows.children.length; ++i)
                if (rows.children[i].title === "Headset")
                    headset = rows.children[i]
            verify(headset !== null)
            mouseClick(headset)
            compare(find("microphoneTrigger").text, "Headset")
            tryVerify(() => !picker.anchor.cardWindow.visible)
        }

        function test_theInterfaceLanguageRelabelsThePageAndTheTranscriptionNames() {
            show()
            const appRow = find("appLanguageRow")
            const transcriptionRow = find("transcriptionLanguageRow")
            click(find("toggle", appRow))
            const card = cardRows(find("cardAnchor", appRow))
            mouseClick(findChild(card, "choice_zh-Hans"))
            compare(state.appLanguage, "zh-Hans")
            TestPages.setLanguage("zh-Hans") // what the composition does on the state's change
            compare(find("pageTitle").text, "设置")
            compare(find("toggleText", transcriptionRow).text, "英文")
            compare(state.selectedLanguage, "en", "the transcription language stays")

            click(find("toggle", transcriptionRow))
            const transcriptionCard = cardRows(find("cardAnchor", transcriptionRow))
            mouseClick(findChild(transcriptionCard, "choice_zh"))
            compare(state.selectedLanguage, "zh")
            compare(find("toggleText", transcriptionRow).text, "中文（测试版）")
        }

        function test_changeMovesTheStorageAndAFailureStaysUnderTheRow() {
            show()
            TestPages.answerFolderDialog(TestPages.home())
            click(find("changeStorage"))
            compare(TestPages.lastFolderDialogPrompt(), "Choose")
            compare(TestPages.lastFolderDialogMessage(), "Select a folder for Pallwyn data")
            compare(find("storagePath").text, "~/Pallwyn")
            verify(!find("storageError").visible)

            state.startSession("Untitled", "Untitled")
            TestPages.answerFolderDialog(TestPages.home() + "/Notes")
            click(find("changeStorage"))
            verify(find("storageError").visible)
            verify(find("storageError").text.startsWith("The storage folder cannot change while a session is open."))
            compare(find("storagePath").text, "~/Pallwyn")

            click(find("revealStorage"))
            compare(TestPages.urlsOpened(), 1)
        }

        // A change that succeeds but leaves a topic behind (the new folder has one of that name) says
        // so under the row in the secondary text colour, not as an error; a failure then replaces it.
        function test_aChangeThatLeavesATopicBehindShowsANoticeInTheSecondaryColour() {
            show()
            TestPages.addSession("Work", "2026-03-05_090000_A_aaaa", "A")
            const first = TestPages.storageRoot()
            TestPages.answerFolderDialog(TestPages.home())
            click(find("changeStorage"))
            compare(find("storagePath").text, "~/Pallwyn")
            verify(!find("storageNotice").visible)

            TestPages.addSession("Work", "2026-03-06_090000_B_bbbb", "B")
            TestPages.answerFolderDialog(first)
            click(find("changeStorage"))
            const notice = find("storageNotice")
            verify(notice.visible)
            verify(!find("storageError").visible)
            compare(notice.text, "The storage folder is now “" + first + "”. These items stayed in “" + TestPages.home()
                    + "/Pallwyn” because the new folder already has items of the same name: “sessions/Work”.")
            verify(Qt.colorEqual(notice.color, Theme.secondary), notice.color)
            ThemeManager.appTheme = AppTheme.Light
            verify(Qt.colorEqual(notice.color, Theme.secondary), notice.color)

            state.startSession("Untitled", "Untitled")
            TestPages.answerFolderDialog(TestPages.home() + "/Notes")
            click(find("changeStorage"))
            verify(find("storageError").visible)
            verify(!notice.visible)
        }

        // The distance from the storage row's bottom to the companion section's title.
        function storageToCompanion() {
            const storage = find("storageSection")
            const companion = find("companionTitle")
            return companion.mapToItem(page, 0, 0).y - storage.mapToItem(page, 0, storage.height).y
        }

        function test_withoutATerminalIntegrationsGoAndTheirGapsStay() {
            show()
            verify(!find("integrationsSection").visible)
            compare(storageToCompanion(), 56)
        }

        function test_oneTerminalIsNamedAndCannotBeChosen() {
            show({}, ["com.apple.Terminal"])
            verify(find("integrationsSection").visible)
            compare(storageToCompanion(), 28 + find("integrationsSection").height + 28)
            compare(find("terminalName").text, "Terminal")
            click(find("terminalTrigger"))
            waitForQueuedEvents()
            verify(!find("cardAnchor", find("terminalTrigger")).cardWindow.visible, "one terminal: nothing to choose")
        }

        function test_twoTerminalsOpenAListWithoutMarks() {
            show({}, ["com.apple.Terminal", "dev.warp.Warp-Stable"])
            click(find("terminalTrigger"))
            const card = cardRows(find("cardAnchor", find("terminalTrigger")))
            compare(findChild(card, "choice_Terminal").icon, "terminal")
            compare(findChild(card, "choice_Warp").icon, "terminal")
            mouseClick(findChild(card, "choice_Warp"))
            compare(state.preferredTerminal, "Warp")
            compare(find("terminalName").text, "Warp")

            // Open starts the agent in the storage root: Warp is opened on a launch configuration
            // whose working folder is the root.
            click(find("openClaudeCode"))
            const urls = TestPages.urlsTheStateOpened()
            compare(urls.length, 1)
            const launch = /^warp:\/\/launch\/(pallwyn-[0-9A-F-]{36})$/.exec(urls[0])
            verify(launch, urls[0])
            const configuration = TestPages.warpLaunchConfiguration(launch[1]).split("\n")
            compare(configuration[5], '        cwd: "' + TestPages.storageRoot() + '"')
        }

        // After a click on a segment, Tab and Space reach no control: the focus is never drawn on
        // the page, so nothing may be pressed with it (not the capture mode, not Change).
        function test_keysAfterAClickPressNothing() {
            show({ audioCaptureMode: "both" })
            const dialogsBefore = TestPages.folderDialogsShown()
            click(find("segment_2", find("themeControl")))
            for (let round = 0; round < 8; ++round) {
                keyClick(Qt.Key_Tab)
                keyClick(Qt.Key_Space)
                keyClick(Qt.Key_Return)
            }
            compare([state.layoutMode, state.audioCaptureMode], ["horizontal", "both"])
            compare(ThemeManager.appTheme, AppTheme.Light)
            compare(TestPages.folderDialogsShown(), dialogsBefore)
            compare(root.dismissals, 0)
        }

        function test_thePairingCodeShowsInTwoGroupsOfFour() {
            show()
            verify(/^\d{4} \d{4}$/.test(find("pairCode").text), find("pairCode").text)
            compare(find("pairCode").text.replace(" ", ""), state.companionServer.pairCode)
        }

        function test_sectionTitlesShowInCapitalsWithSpaceBetweenLetters() {
            show()
            const storage = Array.from(find("companionTitle").parent.children).find(item => item.text === "Storage")
            verify(storage !== undefined, "the title keeps its looked-up wording")
            compare(storage.font.capitalization, Font.AllUppercase)
            fuzzyCompare(storage.font.letterSpacing, 0.7, 0.02) // the font keeps it in 64ths
            compare(storage.color, Theme.tertiary)
        }

        function test_theCloseButtonLeavesThePage() {
            show()
            mouseClick(find("closeButton"))
            compare(root.dismissals, 1)
        }
    }
}
