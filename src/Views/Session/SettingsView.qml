import QtQuick
import QtQuick.Layouts
import Pallwyn

// The settings page: layout, theme, the speech model, the microphone, what a session records, the
// languages, the storage folder, the coding agent's terminal and the pairing code. Every control
// writes through at once; closing the page undoes nothing. Its own state (an open list, a storage
// error) is made anew each time it shows.
Item {
    id: page

    required property AppState appState
    readonly property alias settings: settingsState

    // The close button: the root view leaves the page.
    signal dismissed()

    implicitWidth: 380

    SettingsModel {
        id: settingsState
        environment: PageEnvironment
        appState: page.appState
    }

    component Gap: Item { implicitHeight: 28 }
    component Title: SectionLabel { Layout.bottomMargin: 10 }

    PageFrame {
        anchors.fill: parent
        title: qsTranslate("L", "Settings")
        onCloseRequested: page.dismissed()

        ColumnLayout {
            width: parent.width
            spacing: 0

            Title { text: qsTranslate("L", "Layout") }
            SegmentedControl {
                objectName: "layoutControl"
                Layout.fillWidth: true
                segments: SettingsRules.layoutSegments()
                current: page.appState.layoutMode
                onPicked: value => page.appState.layoutMode = value
            }
            Gap {}

            Title { text: qsTranslate("L", "THEME") }
            SegmentedControl {
                objectName: "themeControl"
                Layout.fillWidth: true
                segments: SettingsRules.themeSegments()
                current: ThemeManager.appTheme
                onPicked: value => ThemeManager.appTheme = value
            }
            Gap {}

            Title { text: qsTranslate("L", "Speech Engine") }
            SpeechEngineSection {
                Layout.fillWidth: true
                selectedModel: page.appState.selectedModel
                isModelLoaded: page.appState.isModelLoaded
                isModelLoading: page.appState.isModelLoading
                modelLoadingProgress: page.appState.modelLoadingProgress
                modelError: page.appState.modelError
                onRetryRequested: page.appState.loadModel()
            }
            Gap {}

            // With system audio only, no microphone is offered: the section and its gap go.
            ColumnLayout {
                objectName: "audioInputSection"
                visible: SettingsRules.showsAudioInput(page.appState.audioCaptureMode)
                Layout.fillWidth: true
                spacing: 0
                Title { text: qsTranslate("L", "Audio Input") }
                MicrophonePicker {
                    objectName: "microphonePicker"
                    settings: settingsState
                }
                Gap {}
            }

            Title { text: qsTranslate("L", "Capture Mode") }
            SegmentedControl {
                objectName: "captureModeControl"
                Layout.fillWidth: true
                segments: SettingsRules.captureModeSegments()
                current: page.appState.audioCaptureMode
                onPicked: value => page.appState.audioCaptureMode = value
            }
            Text {
                objectName: "captureModeCaption"
                Layout.topMargin: 6
                Layout.fillWidth: true
                text: qsTranslate("L", SettingsRules.captureModeCaption(page.appState.audioCaptureMode))
                font: Theme.font(10.5)
                color: Theme.tertiary
                wrapMode: Text.Wrap
            }
            Gap {}

            Title { text: qsTranslate("L", "Language") }
            LanguageRow {
                objectName: "appLanguageRow"
                Layout.fillWidth: true
                title: qsTranslate("L", "App Language")
                subtitle: qsTranslate("L", "Global UI and menus")
                toggleText: SettingsRules.interfaceLanguageName(page.appState.appLanguage)
                choices: SettingsRules.interfaceLanguageChoices(page.appState.supportedLanguages,
                                                                page.appState.appLanguage)
                onChosen: value => page.appState.appLanguage = value
            }
            Item { implicitHeight: 14 }
            LanguageRow {
                objectName: "transcriptionLanguageRow"
                Layout.fillWidth: true
                title: qsTranslate("L", "Transcription")
                subtitle: qsTranslate("L", "Live transcription language")
                toggleText: SettingsRules.transcriptionLanguageName(page.appState.selectedLanguage,
                                                                    page.appState.appLanguage)
                choices: SettingsRules.transcriptionLanguageChoices(page.appState.supportedTranscriptionLanguages,
                                                                    page.appState.selectedLanguage,
                                                                    page.appState.appLanguage)
                onChosen: value => page.appState.selectedLanguage = value
            }
            Gap {}

            Title { text: qsTranslate("L", "Storage") }
            StorageSection {
                objectName: "storageSection"
                Layout.fillWidth: true
                storageRootDisplay: page.appState.storageRootDisplay
                storageError: settingsState.storageError
                storageNotice: settingsState.storageNotice
                onChangeRequested: settingsState.pickStorageLocation()
                onRevealRequested: settingsState.revealStorageRoot()
            }
            Gap {}

            // Only with a supported terminal installed; the gap after it stays either way.
            ColumnLayout {
                objectName: "integrationsSection"
                visible: settingsState.installedTerminals.length > 0
                Layout.fillWidth: true
                spacing: 0
                SectionLabel {
                    Layout.bottomMargin: 4
                    text: qsTranslate("L", "Integrations")
                }
                IntegrationsSection {
                    Layout.fillWidth: true
                    installedTerminals: settingsState.installedTerminals
                    preferredTerminal: page.appState.preferredTerminal
                    onOpenRequested: settingsState.openClaudeCode()
                    onTerminalChosen: terminal => page.appState.preferredTerminal = terminal
                }
            }
            Gap {}

            Title {
                objectName: "companionTitle"
                text: qsTranslate("L", "Companion")
            }
            CompanionSection {
                Layout.fillWidth: true
                groupedPairCode: page.appState.formatPairCode(page.appState.companionServer.pairCode)
            }
        }
    }
}
