import QtQuick
import QtQuick.Layouts
import Pallwyn

// The first-run page: a welcome, the speech engine's set-up (which start-up has begun; Continue
// waits for it), then the interface language, the theme and the storage folder. The last button
// stores the languages and completes onboarding. Steps only go forward.
Item {
    id: page

    required property AppState appState
    readonly property alias onboarding: onboardingState

    // "Start Using Pallwyn": the root view completes onboarding.
    signal completed()

    implicitWidth: 380

    // The primary button's label: its text, after a small spinner while the model downloads.
    component PrimaryLabel: Row {
        id: label
        property string text
        property font font
        property bool showsSpinner
        spacing: 6
        Item {
            visible: label.showsSpinner
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            ActivitySpinner {
                anchors.centerIn: parent
                size: 16
                scale: 0.7
                color: Theme.surface
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: label.text
            font: label.font
            color: Theme.surface
        }
    }

    OnboardingModel {
        id: onboardingState
        environment: PageEnvironment
        appState: page.appState
        storageRootDisplay: page.appState.storageRootDisplay
        onFinished: page.completed()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.bottomMargin: 24
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            WelcomeStep {
                objectName: "welcomeStep"
                anchors.fill: parent
                visible: onboardingState.step === OnboardingModel.Welcome
            }
            SpeechEngineStep {
                objectName: "speechEngineStep"
                anchors.fill: parent
                visible: onboardingState.step === OnboardingModel.SpeechEngine
                selectedModel: page.appState.selectedModel
                isModelLoaded: page.appState.isModelLoaded
                modelLoadingProgress: page.appState.modelLoadingProgress
                modelError: page.appState.modelError
                slides: onboardingState.featureSlides
                carouselIndex: onboardingState.carouselIndex
                onRetryRequested: page.appState.loadModel()
            }
            PreferencesStep {
                objectName: "preferencesStep"
                anchors.fill: parent
                visible: onboardingState.step === OnboardingModel.Preferences
                languages: onboardingState.languages
                selectedLanguage: onboardingState.selectedLanguage
                storageRootDisplay: page.appState.storageRootDisplay
                onLanguagePicked: code => onboardingState.pickLanguage(code)
                onStorageChangeRequested: onboardingState.pickStorageLocation()
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 16

            Dots {
                objectName: "stepDots"
                Layout.alignment: Qt.AlignHCenter
                count: OnboardingRules.totalSteps
                current: onboardingState.step
            }
            PrimaryButton {
                id: primary
                objectName: "primaryButton"
                Layout.alignment: Qt.AlignHCenter
                readonly property bool waits: OnboardingRules.primaryButtonWaits(onboardingState.step,
                                                                                 page.appState.isModelLoaded)
                // No look of its own while disabled: it only does not react.
                enabled: !waits
                text: qsTranslate("L", OnboardingRules.primaryButtonLabel(onboardingState.step,
                                                                          page.appState.isModelLoaded))
                onClicked: onboardingState.advance(page.appState.isModelLoaded)
                contentItem: PrimaryLabel {
                    text: primary.text
                    font: primary.font
                    showsSpinner: primary.waits
                }
            }
        }
    }
}
