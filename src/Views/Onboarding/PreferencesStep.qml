import QtQuick
import QtQuick.Layouts
import Pallwyn

// Onboarding's last step: the interface language, the theme and the storage folder.
ColumnLayout {
    id: step

    property var languages: []
    property string selectedLanguage
    property string storageRootDisplay

    signal languagePicked(string code)
    signal storageChangeRequested()

    spacing: 0

    component Label: Text {
        font: Theme.spaced(Theme.pallwynSectionLabel, 0.7)
        color: Theme.tertiary
    }

    Item { implicitHeight: 24 }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 4
        text: qsTranslate("L", "Preferences")
        font: Theme.font(18, Font.DemiBold)
        color: Theme.primary
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 28
        text: qsTranslate("L", "You can change these anytime in settings")
        font: Theme.font(12)
        color: Theme.tertiary
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 24
        spacing: 10
        Label { text: qsTranslate("L", "LANGUAGE") }
        SegmentedControl {
            objectName: "languageControl"
            Layout.fillWidth: true
            segments: step.languages
            translateLabels: false
            current: step.selectedLanguage
            fontSize: 12.5
            verticalPadding: 7
            onPicked: value => step.languagePicked(value)
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 24
        spacing: 10
        Label { text: qsTranslate("L", "THEME") }
        SegmentedControl {
            objectName: "themeControl"
            Layout.fillWidth: true
            segments: SettingsRules.themeSegments()
            current: ThemeManager.appTheme
            fontSize: 12.5
            verticalPadding: 7
            onPicked: value => ThemeManager.appTheme = value
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10
        Label { text: qsTranslate("L", "STORAGE") }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "storagePath"
                Layout.fillWidth: true
                text: step.storageRootDisplay
                font: Theme.font(11.5, Font.Normal, true)
                color: Theme.secondary
                elide: Text.ElideMiddle
                textFormat: Text.PlainText
            }
            GhostButton {
                objectName: "changeStorage"
                text: qsTranslate("L", "Change")
                onClicked: step.storageChangeRequested()
            }
        }
    }

    Item { Layout.fillHeight: true }
}
