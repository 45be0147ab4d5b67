import QtQuick
import QtQuick.Layouts
import Pallwyn

// The end-of-session page, "Add to Project": where the finished session belongs. A topic, picked
// among the topic folders that exist or typed as a new one, and a title. Back records on in the same
// session; Add files it under the topic and title and shows its new folder; Skip closes it under
// the names it was started with. Add takes Skip's place, and the filled style moves from Back to
// Add, once both texts hold something. Every text starts empty each time the page is shown.
Item {
    id: sheet

    required property AppState appState

    implicitWidth: 380
    implicitHeight: 290

    RenameSheetModel {
        id: form
    }

    Component.onCompleted: form.loadTopics()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        anchors.bottomMargin: 18
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 18
            Text {
                objectName: "heading"
                text: qsTranslate("L", "Add to Project")
                font: Theme.pallwynHeading
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "duration"
                text: sheet.appState.elapsedTimeString
                font: Theme.pallwynTimestamp
                color: Theme.tertiary
            }
        }

        SheetSectionLabel {
            Layout.bottomMargin: 5
            text: qsTranslate("L", "Topic")
        }

        Loader {
            objectName: "topicControl"
            Layout.fillWidth: true
            sourceComponent: form.showsTopicList ? topicList : topicField
        }

        Item { implicitHeight: 14 }

        SheetSectionLabel {
            Layout.bottomMargin: 5
            text: qsTranslate("L", "Title")
        }

        SheetTextField {
            objectName: "titleField"
            Layout.fillWidth: true
            text: form.title
            hint: qsTranslate("L", "e.g. Weekly standup, Design review...")
            onEdited: text => form.title = text
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            Loader {
                objectName: "backButton"
                sourceComponent: form.hasInput ? ghostBack : primaryBack
            }
            Item { Layout.fillWidth: true }
            Loader {
                objectName: "finishButton"
                sourceComponent: form.hasInput ? addButton : skipButton
            }
        }
    }

    function back() {
        appState.resumeCurrentSession()
    }

    // Files the session; the folder it now lies in is shown in the file manager.
    function add() {
        const folder = appState.renameSession(form.title, form.topic)
        if (folder !== "")
            Workspace.openFolder(folder)
    }

    function skip() {
        appState.finalizeSession()
    }

    // The forms below reach this file's ids from inside their components, which the lint of Qt 6.4
    // does not follow. Binding them (pragma ComponentBehavior: Bound) would, but Qt 6.4's Loader
    // and a list's footer cannot create a bound component, so that check is off here.
    // qmllint disable unqualified
    Component {
        id: primaryBack
        PrimaryButton {
            text: qsTranslate("L", "Back")
            onClicked: sheet.back()
        }
    }
    Component {
        id: ghostBack
        GhostButton {
            text: qsTranslate("L", "Back")
            onClicked: sheet.back()
        }
    }
    Component {
        id: addButton
        PrimaryButton {
            text: qsTranslate("L", "Add")
            onClicked: sheet.add()
        }
    }
    Component {
        id: skipButton
        GhostButton {
            text: qsTranslate("L", "Skip")
            onClicked: sheet.skip()
        }
    }

    Component {
        id: topicField
        SheetTextField {
            objectName: "topicField"
            text: form.topic
            hint: qsTranslate("L", "e.g. Work, Research, Ideas...")
            onEdited: text => form.topic = text
        }
    }

    Component {
        id: topicList
        DropdownPickerWithHeader {
            id: picker
            objectName: "topicList"
            headerTitle: qsTranslate("L", "New Topic...")
            isHeaderSelected: false
            items: form.existingTopics
            selectedItem: form.chosenTopicIndex >= 0 ? form.existingTopics[form.chosenTopicIndex] : null
            onHeaderSelected: form.chooseNewTopic()
            onItemSelected: item => form.pickTopic(item)

            FieldChrome {
                objectName: "topicTrigger"
                width: picker.width
                RowLayout {
                    anchors.fill: parent
                    Text {
                        objectName: "topicTriggerText"
                        Layout.fillWidth: true
                        text: form.topic === "" ? qsTranslate("L", "Select topic...") : form.topic
                        font: Theme.font(13.5, form.topic === "" ? Font.Normal : Font.DemiBold)
                        color: form.topic === "" ? Theme.tertiary : Theme.primary
                        elide: Text.ElideRight
                    }
                    SymbolIcon {
                        name: "chevron.down"
                        size: 9
                        color: Theme.tertiary
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
