import QtQuick
import QtQuick.Window
import Pallwyn

Window {
    id: window
    width: 760
    height: 620
    x: 40
    y: 40
    visible: true
    color: Theme.surface
    title: "Components"

    component Label: Text {
        color: Theme.tertiary
        font: Theme.pallwynSectionLabel
        textFormat: Text.PlainText
    }

    Column {
        x: 24
        y: 20
        spacing: 16

        Label { text: "BUTTONS" }
        Row {
            spacing: 12
            PrimaryButton { text: "Add" }
            GhostButton { text: "Back" }
            PrimaryButton { text: "Skip"; down: true }
            HoverButton { SymbolIcon { name: "gearshape"; size: 14; color: Theme.control } }
            HoverButton { SymbolIcon { name: "folder"; size: 13; color: Theme.control } }
            HoverButton { SymbolIcon { name: "chevron.right"; size: 12; weight: Font.Medium; color: Theme.secondary } }
            HoverButton { cornerRadius: 8; size: 32; down: true; SymbolIcon { name: "stop.fill"; size: 12; color: Theme.secondary } }
            HoverButton { cornerRadius: 7; size: 26; SymbolIcon { name: "xmark"; size: 11; weight: Font.DemiBold; color: Theme.tertiary } }
            SymbolIcon { name: "arrow.up.circle.fill"; size: 22; color: Theme.secondary }
        }

        Label { text: "INDICATOR, TIMER, LOGO" }
        Row {
            spacing: 28
            RecordingIndicator { isActive: true; size: 8; anchors.verticalCenter: parent.verticalCenter }
            RecordingIndicator { isActive: false; size: 8; anchors.verticalCenter: parent.verticalCenter }
            RecordingIndicator { isActive: true; size: 20; anchors.verticalCenter: parent.verticalCenter }
            VerticalTimerDisplay { totalSeconds: 42 }
            VerticalTimerDisplay { totalSeconds: 185 }
            VerticalTimerDisplay { totalSeconds: 5400 }
            PallwynLogoView { size: 16; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            PallwynLogoView { size: 48; color: Theme.primary }
        }

        Label { text: "ICONS" }
        Grid {
            columns: 16
            spacing: 14
            Repeater {
                model: ["questionmark.circle", "checkmark", "checkmark.square", "minus.square", "square", "xmark",
                        "plus", "chevron.up", "chevron.down", "chevron.left", "chevron.right", "gearshape", "folder",
                        "square.and.arrow.up", "tray.full", "text.alignleft", "doc.text", "mic", "speaker.wave.2",
                        "terminal", "photo", "waveform", "character.cursor.ibeam", "camera.viewfinder", "lock.shield",
                        "stop.fill", "arrow.up.circle.fill", "checkmark.circle.fill",
                        "exclamationmark.triangle.fill"]
                delegate: SymbolIcon {
                    required property string modelData
                    name: modelData
                    size: 16
                    color: modelData === "checkmark.circle.fill" ? Theme.pallwynGreen
                         : modelData === "exclamationmark.triangle.fill" ? Theme.pallwynRecording : Theme.control
                }
            }
            LucideIcon { name: "pencil"; size: 16; color: Theme.secondary }
            LucideIcon { name: "square-scissors"; size: 16; color: Theme.secondary }
            LucideIcon { name: "no-such-icon"; size: 16; color: Theme.pallwynAgent }
        }

        Label { text: "FONTS" }
        Column {
            spacing: 4
            Text { text: "Add to Project — heading 15 semibold"; font: Theme.pallwynHeading; color: Theme.primary }
            Text { text: "Transcribed speech, body 13.5 regular. 中文文本"; font: Theme.pallwynStreamBody; color: Theme.primary }
            Text { text: "A typed note, 13.5 medium"; font: Theme.pallwynStreamNote; color: Theme.primary }
            Text { text: "00:12:42 timer 13 medium mono · 9:41 AM timestamp 11 mono"; font: Theme.pallwynTimer; color: Theme.primary }
            Text { text: "Agent note"; font: Theme.font(13.5, Font.Medium); color: Theme.pallwynAgent }
        }

        Label { text: "NOTE FIELDS" }
        Row {
            spacing: 16
            Rectangle {
                width: 280; height: 40; radius: 8; color: Theme.subtleFill; border.color: Theme.divider
                CollapsedNoteField {
                    x: 14; y: 11; width: 252; height: Math.min(72, textHeight)
                    lineHeight: 18; textHeight: 18; placeholder: "Type a note..."
                }
            }
            Rectangle {
                width: 300; height: 40; radius: 8; color: Theme.subtleFill; border.color: Theme.divider
                NoteInputField {
                    id: typed
                    x: 12; y: 11; width: 276; height: Math.min(68, Math.max(17, textHeight))
                    lineHeight: 17; textHeight: 20; placeholder: "Type a note..."
                    text: "Check the retry logic"
                    Component.onCompleted: { editor.forceActiveFocus(); editor.cursorPosition = text.length }
                }
            }
        }

        Label { text: "DROPDOWN" }
        Row {
            x: 400
            spacing: 12
            Text { text: "Microphone"; color: Theme.secondary; font: Theme.font(13); anchors.verticalCenter: parent.verticalCenter }
            DropdownPickerWithHeader {
                id: picker
                headerTitle: "System Default"
                items: [{ id: 1, name: "Built-in Microphone" }, { id: 2, name: "USB Audio Device" }]
                selectedItem: ({ id: 2 })
                textRole: "name"
                idRole: "id"
                Row {
                    spacing: 2
                    SymbolIcon { name: "mic"; size: 11; color: Theme.primary }
                    SymbolIcon { name: "chevron.down"; size: 8; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }

    Timer {
        interval: 300
        running: true
        onTriggered: picker.anchor.isOpen = true
    }
}
