import QtQuick
import Pallwyn

// The small pill while a session records and the pill is not expanded. Horizontal: the recording
// dot (the session's error sign in its place while there is an error), the elapsed time (or the pairing code while a phone pairs), a divider and the note,
// screenshot and expand buttons, 38 high. Vertical: the dot, the stacked timer, a rule and the
// same buttons, 38 wide. The note button turns it, in either layout, into a 280-wide note input
// that grows with its text; the pill tells the panel first (inputModeChanged) and asks to be
// measured again whenever the text's height changes (resizeNeeded).
//
// The note input's state lives as long as the pill is shown: made again, it starts closed, empty
// and one line high.
Item {
    id: pill

    required property AppState appState
    required property string layoutMode

    signal expand()
    signal screenshot()
    signal resizeNeeded()
    signal inputModeChanged(bool isInputMode)
    signal stop()

    // The note input.
    property bool isInputMode: false
    property string noteText: ""
    property real textHeight: lineHeight
    readonly property real lineHeight: PillRules.collapsedNoteLineHeight
    readonly property bool vertical: layoutMode === "vertical"
    readonly property CompanionServer companion: appState.companionServer
    // The session's error takes the recording dot's place; the expanded pill's banner has the text.
    readonly property bool showsError: appState.sessionError !== ""

    implicitWidth: form.implicitWidth
    implicitHeight: form.implicitHeight

    // Sends the trimmed note; the input stays open. A blank note sends nothing and stays.
    function submitNote() {
        const note = PillRules.trimmedNote(noteText)
        if (note === "")
            return
        appState.insertNote(note)
        noteText = ""
    }

    // Closes the input and drops what was typed; the panel hears of it last.
    function dismissInput() {
        isInputMode = false
        if (Window.activeFocusItem)
            Window.activeFocusItem.focus = false
        noteText = ""
        textHeight = lineHeight
        inputModeChanged(false)
    }

    // The panel takes its input frame first, then the pill shows the note form.
    function openInput() {
        inputModeChanged(true)
        isInputMode = true
    }

    onTextHeightChanged: if (isInputMode) resizeNeeded()

    Loader {
        id: form
        objectName: "form"
        sourceComponent: pill.isInputMode ? noteForm : pill.vertical ? verticalForm : horizontalForm
    }

    // The forms below reach this file's ids from inside their components, which the lint of Qt 6.4
    // does not follow. Binding them (pragma ComponentBehavior: Bound) would, but Qt 6.4's Loader
    // and a list's footer cannot create a bound component, so that check is off here.
    // qmllint disable unqualified
    Component {
        id: horizontalForm
        Item {
            objectName: "horizontalForm"
            implicitWidth: 14 + content.implicitWidth + 4
            implicitHeight: 38
            Row {
                id: content
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    RecordingIndicator {
                        objectName: "recordingDot"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !pill.showsError
                        isActive: pill.appState.isRecording
                        size: 8
                    }
                    SessionErrorSign {
                        objectName: "errorSign"
                        anchors.verticalCenter: parent.verticalCenter
                        text: pill.appState.sessionError
                        onExpand: pill.expand()
                    }
                    Text {
                        objectName: "statusText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: PillRules.statusText(pill.companion.hasPendingPairing, pill.companion.hasActiveCompanion,
                                                   pill.appState.elapsedTimeString,
                                                   pill.appState.formatPairCode(pill.companion.pairCode))
                        font: Theme.pallwynTimer
                        color: Theme.primary
                    }
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 16
                    color: Theme.divider
                }
                CollapsedPillButtons {
                    anchors.verticalCenter: parent.verticalCenter
                    screenshotSuccess: pill.appState.screenshotSuccess
                    onNote: pill.openInput()
                    onScreenshot: pill.screenshot()
                    onExpand: pill.expand()
                }
            }
        }
    }

    Component {
        id: verticalForm
        Item {
            objectName: "verticalForm"
            implicitWidth: 38
            implicitHeight: 4 + content.implicitHeight + 4
            Column {
                id: content
                y: 4
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 2
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: pill.showsError ? 11 : 8
                    height: 4 + 8 + 6
                    RecordingIndicator {
                        objectName: "recordingDot"
                        y: 4
                        visible: !pill.showsError
                        isActive: pill.appState.isRecording
                        size: 8
                    }
                    SessionErrorSign {
                        objectName: "errorSign"
                        y: 4 + 4 - height / 2 // centred where the dot's centre is
                        text: pill.appState.sessionError
                        onExpand: pill.expand()
                    }
                }
                VerticalTimerDisplay {
                    anchors.horizontalCenter: parent.horizontalCenter
                    totalSeconds: Math.floor(pill.appState.elapsedTime)
                }
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 16
                    height: 4 + 1 + 4
                    Rectangle {
                        y: 4
                        width: 16
                        height: 1
                        color: Theme.divider
                    }
                }
                CollapsedPillButtons {
                    anchors.horizontalCenter: parent.horizontalCenter
                    vertical: true
                    screenshotSuccess: pill.appState.screenshotSuccess
                    onNote: pill.openInput()
                    onScreenshot: pill.screenshot()
                    onExpand: pill.expand()
                }
            }
        }
    }

    // The note input: the growing field, then screenshot, stop and send (or cancel while blank).
    Component {
        id: noteForm
        // Laid out by bindings, not by a positioner, so that its height follows the field's at once
        // (the panel measures it two event-loop turns after a report).
        Item {
            objectName: "noteForm"
            implicitWidth: 280
            implicitHeight: 12 + field.height + 8 + buttons.height + 6
            CollapsedNoteField {
                id: field
                objectName: "noteField"
                x: 14
                y: 12
                width: 280 - 2 * 14
                height: PillRules.collapsedNoteFieldHeight(pill.textHeight)
                lineHeight: pill.lineHeight
                textHeight: pill.textHeight
                placeholder: qsTranslate("L", "Type a note...")
                autoFocus: true
                text: pill.noteText
                onTextChanged: pill.noteText = text
                onTextHeightChanged: pill.textHeight = textHeight
                onSubmit: pill.submitNote()
                onCancel: pill.dismissInput()
            }
            Item {
                id: buttons
                y: 12 + field.height + 8
                width: 280
                height: 32
                HoverButton {
                    objectName: "inputScreenshotButton"
                    Accessible.name: "Screenshot"
                    x: 6
                    cornerRadius: 8
                    size: 32
                    onClicked: pill.screenshot()
                    ScreenshotIcon { success: pill.appState.screenshotSuccess }
                }
                HoverButton {
                    objectName: "stopButton"
                    Accessible.name: "Stop"
                    x: 6 + 32 + 2
                    cornerRadius: 8
                    size: 32
                    onClicked: {
                        pill.dismissInput()
                        pill.stop()
                    }
                    SymbolIcon { name: "stop.fill"; size: 12; color: Theme.secondary }
                }
                HoverButton {
                    objectName: "sendButton"
                    Accessible.name: "Send"
                    visible: !PillRules.isBlankNote(pill.noteText)
                    x: 280 - 6 - width
                    anchors.verticalCenter: parent.verticalCenter
                    // A plain button: no fill of its own, hovered or pressed.
                    size: 22
                    background: null
                    onClicked: pill.submitNote()
                    SymbolIcon { name: "arrow.up.circle.fill"; size: 22; color: Theme.secondary }
                }
                HoverButton {
                    objectName: "cancelButton"
                    Accessible.name: "Cancel"
                    visible: PillRules.isBlankNote(pill.noteText)
                    x: 280 - 6 - width
                    anchors.verticalCenter: parent.verticalCenter
                    cornerRadius: 7
                    size: 26
                    onClicked: pill.dismissInput()
                    SymbolIcon { name: "xmark"; size: 11; weight: Font.DemiBold; color: Theme.tertiary }
                }
            }
        }
    }
    // qmllint enable unqualified
}
