import QtQuick
import QtTest
import Pallwyn

// The onboarding page as the panel shows it, 380 by 480, over an application state on fakes.
Item {
    id: root
    width: 380
    height: 480

    property int completions: 0

    Component {
        id: pageComponent
        OnboardingView {
            anchors.fill: parent
            appState: test.state
            onCompleted: root.completions += 1
        }
    }

    TestCase {
        id: test
        name: "OnboardingView"
        when: windowShown

        property var page: null
        property AppState state: null

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
            TestPages.setLanguage("en")
            root.completions = 0
        }

        function show(settings) {
            state = TestPages.newState(settings || {})
            page = createTemporaryObject(pageComponent, root)
            waitForRendering(page)
            return page
        }

        function find(name) {
            const item = findChild(page, name)
            verify(item !== null, name)
            return item
        }

        function press(name) {
            const item = find(name)
            waitForItemPolished(item.parent)
            mouseClick(item)
        }

        function test_welcomeThenTheSpeechEngineWhichWaitsForTheModel() {
            show()
            verify(find("welcomeStep").visible)
            compare(find("primaryButton").text, "Get Started")
            compare(find("stepDots").current, 0)

            TestPages.holdModelLoad()
            press("primaryButton")
            verify(find("speechEngineStep").visible)
            compare(find("stepDots").current, 1)
            tryCompare(find("primaryButton"), "text", "Downloading...")
            verify(!find("primaryButton").enabled)
            tryCompare(find("progressPercent"), "text", "20%")
            compare(find("progressText").text, "Downloading model...")
            compare(find("whileYouWait").opacity, 1)
            press("primaryButton")
            verify(find("speechEngineStep").visible, "it cannot be pressed")

            TestPages.releaseModelLoad()
            tryVerify(() => find("readyStatus").visible, 5000)
            compare(find("readyModel").text, "fake-model")
            compare(find("primaryButton").text, "Continue")
            compare(find("whileYouWait").opacity, 0, "invisible, keeping its place")
            verify(find("whileYouWait").height > 0)
            press("primaryButton")
            verify(find("preferencesStep").visible)
            compare(find("stepDots").current, 2)
            compare(find("primaryButton").text, "Start Using Pallwyn")
        }

        // The button clicked on one step does not keep the keys for the next: Space and Return
        // after Continue do not finish onboarding, which has no way back.
        function test_keysAfterContinuePressNothing() {
            show()
            TestPages.loadModel()
            press("primaryButton")
            press("primaryButton")
            verify(find("preferencesStep").visible)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Space)
            verify(find("preferencesStep").visible)
            compare(root.completions, 0)
        }

        function test_aModelLoadedOnTheWelcomeStepShowsReadyAtOnce() {
            show()
            TestPages.loadModel()
            press("primaryButton")
            verify(find("readyStatus").visible)
            verify(find("primaryButton").enabled)
        }

        function test_aFailedLoadOffersRetry() {
            show()
            press("primaryButton")
            TestPages.failModelLoad("The model could not be read")
            verify(find("failedStatus").visible)
            compare(find("failure").text, "The model could not be read")
            compare(find("primaryButton").text, "Downloading...")
            verify(!find("primaryButton").enabled)
            TestPages.holdModelLoad()
            press("retryButton")
            tryVerify(() => find("loadingStatus").visible)
            TestPages.releaseModelLoad()
            tryVerify(() => find("readyStatus").visible, 5000)
        }

        function test_theCardsTurnWhileTheSpeechEngineStepShows() {
            show()
            press("primaryButton")
            compare(find("slideTitle").text, "Voice Transcription")
            TestPages.advance(3500)
            compare(find("slideTitle").text, "Inline Notes")
            compare(find("slideDots").current, 1)
            TestPages.advance(4 * 3500)
            compare(find("slideTitle").text, "Voice Transcription", "after the last card the first again")
            TestPages.advance(4 * 3500)
            compare(find("slideDescription").text,
                    "Sessions save as plain files in " + state.storageRootDisplay + ". Your data, your rules.")
        }

        function test_picking中文RelabelsThePageAndFinishingTiesTheLanguages() {
            show()
            TestPages.loadModel()
            press("primaryButton")
            press("primaryButton")
            const language = find("languageControl")
            mouseClick(findChild(language, "segment_zh-Hans"))
            compare(state.appLanguage, "zh-Hans")
            TestPages.setLanguage("zh-Hans") // what the composition does on the state's change
            compare(find("primaryButton").text, "开始使用 Pallwyn")
            compare(state.selectedLanguage, "en")
            press("primaryButton")
            compare(state.selectedLanguage, "zh")
            compare(root.completions, 1)
        }

        function test_themeAndStorageChangeAtOnce() {
            show()
            TestPages.loadModel()
            press("primaryButton")
            press("primaryButton")
            mouseClick(findChild(find("themeControl"), "segment_2"))
            compare(ThemeManager.appTheme, AppTheme.Light)
            TestPages.answerFolderDialog(TestPages.home())
            press("changeStorage")
            compare(find("storagePath").text, "~/Pallwyn")
            TestPages.answerFolderDialog("")
            press("changeStorage")
            compare(find("storagePath").text, "~/Pallwyn", "cancelling leaves it")
        }
    }
}
