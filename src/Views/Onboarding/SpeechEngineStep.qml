import QtQuick
import QtQuick.Layouts
import Pallwyn

// Onboarding's second step: how the speech model's set-up goes (ready, failed with Retry, or under
// way with its progress), and while it runs the turning feature cards.
ColumnLayout {
    id: step

    property string selectedModel
    property bool isModelLoaded
    property real modelLoadingProgress
    property string modelError
    property var slides: []
    property int carouselIndex: 0

    signal retryRequested()

    spacing: 0

    Item { implicitHeight: 20 }

    // Ready.
    ColumnLayout {
        objectName: "readyStatus"
        Layout.alignment: Qt.AlignHCenter
        visible: step.isModelLoaded
        Layout.fillWidth: true
        spacing: 0
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 10
            name: "checkmark.circle.fill"
            size: 28
            color: Theme.pallwynGreen
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 2
            text: qsTranslate("L", "Speech engine ready")
            font: Theme.font(17, Font.DemiBold)
            color: Theme.primary
        }
        Text {
            objectName: "readyModel"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            text: SettingsRules.shortModelName(step.selectedModel)
            font: Theme.font(11.5, Font.Normal, true)
            color: Theme.secondary
            textFormat: Text.PlainText
        }
    }

    // Failed.
    ColumnLayout {
        objectName: "failedStatus"
        Layout.alignment: Qt.AlignHCenter
        visible: !step.isModelLoaded && step.modelError !== ""
        Layout.fillWidth: true
        spacing: 0
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 10
            name: "exclamationmark.triangle.fill"
            size: 28
            color: Theme.pallwynRecording
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 4
            text: qsTranslate("L", "Download failed")
            font: Theme.font(17, Font.DemiBold)
            color: Theme.primary
        }
        Text {
            objectName: "failure"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: step.modelError
            font: Theme.font(11.5)
            color: Theme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        GhostButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            text: qsTranslate("L", "Retry")
            onClicked: step.retryRequested()
        }
    }

    // Under way, or not begun.
    ColumnLayout {
        objectName: "loadingStatus"
        Layout.alignment: Qt.AlignHCenter
        visible: !step.isModelLoaded && step.modelError === ""
        Layout.fillWidth: true
        spacing: 0
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 2
            text: qsTranslate("L", "Setting up speech engine")
            font: Theme.font(17, Font.DemiBold)
            color: Theme.primary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            text: qsTranslate("L", "This only happens once")
            font: Theme.font(12)
            color: Theme.tertiary
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            spacing: 8
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 4
                radius: 2
                color: Theme.withOpacity(Theme.primary, 0.1)
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, step.modelLoadingProgress))
                    height: parent.height
                    radius: 2
                    color: Theme.withOpacity(Theme.primary, 0.5)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "progressText"
                    Layout.fillWidth: true
                    text: qsTranslate("L", OnboardingRules.modelProgressLabel(step.modelLoadingProgress))
                    font: Theme.font(10.5)
                    color: Theme.tertiary
                }
                Text {
                    objectName: "progressPercent"
                    text: OnboardingRules.progressPercentText(step.modelLoadingProgress)
                    font: Theme.font(10.5, Font.Normal, true)
                    color: Theme.tertiary
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.bottomMargin: 20
        implicitHeight: 1
        color: Theme.withOpacity(Theme.primary, 0.06)
    }
    Text {
        objectName: "whileYouWait"
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 14
        // Keeps its place once the model is ready.
        opacity: step.isModelLoaded ? 0 : 1
        text: qsTranslate("L", "WHILE YOU WAIT")
        font: Theme.spaced(Theme.font(10, Font.DemiBold), 1)
        color: Theme.tertiary
    }
    FeatureCarousel {
        objectName: "featureCard"
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        slides: step.slides
        carouselIndex: step.carouselIndex
    }
    Dots {
        objectName: "slideDots"
        Layout.alignment: Qt.AlignHCenter
        count: step.slides.length
        current: step.carouselIndex
        dotSize: 4
        spacing: 5
        currentOpacity: 0.6
        otherOpacity: 0.15
    }
    Item { Layout.fillHeight: true }
}
