import QtQuick
import QtTest
import Pallwyn

// The two note fields: the keys, the paste of images, the heights, the placeholder, the caret
// and the focus.
Item {
    id: root
    width: 300
    height: 300

    Component {
        id: collapsedField
        CollapsedNoteField {
            width: 252
            height: Math.min(72, textHeight)
            lineHeight: 18
            textHeight: 18
            placeholder: "Type a note..."
        }
    }

    Component {
        id: expandedField
        NoteInputField {
            width: 252
            height: Math.min(68, Math.max(17, textHeight))
            lineHeight: 17
            textHeight: 20
            placeholder: "Type a note..."
        }
    }

    SignalSpy { id: submitSpy; signalName: "submit" }
    SignalSpy { id: cancelSpy; signalName: "cancel" }
    SignalSpy { id: pasteSpy; signalName: "pasteImage" }

    TestCase {
        name: "NoteFields"
        when: windowShown

        property var field: null

        function make(component, properties) {
            field = createTemporaryObject(component, root, properties || {})
            for (const spy of [submitSpy, cancelSpy, pasteSpy]) {
                spy.clear()
                spy.target = field
            }
            field.editor.forceActiveFocus()
            return field
        }

        function init() {
            ThemeManager.appTheme = AppTheme.Dark
        }

        function type(text) {
            for (const character of text)
                keyClick(character)
        }

        function test_returnSubmitsOtherModifiersDoNotStopIt_data() {
            return [
                { tag: "empty field", text: "", modifiers: Qt.NoModifier },
                { tag: "blank field", text: "   ", modifiers: Qt.NoModifier },
                { tag: "with Ctrl", text: "note", modifiers: Qt.ControlModifier },
                { tag: "with Alt", text: "note", modifiers: Qt.AltModifier },
            ]
        }

        function test_returnSubmitsOtherModifiersDoNotStopIt(data) {
            for (const component of [collapsedField, expandedField]) {
                make(component)
                type(data.text)
                keyClick(Qt.Key_Return, data.modifiers)
                compare(submitSpy.count, 1)
                compare(field.text, data.text, "Return inserts nothing")
            }
        }

        function test_shiftReturnAndKeypadEnterBreakTheLine() {
            for (const component of [collapsedField, expandedField]) {
                make(component)
                type("one")
                keyClick(Qt.Key_Return, Qt.ShiftModifier)
                type("two")
                keyClick(Qt.Key_Enter, Qt.KeypadModifier)
                type("three")
                compare(field.text, "one\ntwo\nthree")
                compare(submitSpy.count, 0)
            }
        }

        function test_heightGrowsByALineAndFallsBack() {
            make(expandedField)
            compare(field.textHeight, 20, "the owner's start value until the first edit")
            type("a")
            tryVerify(() => field.textHeight !== 20)
            const oneLine = field.textHeight
            verify(oneLine >= 17)
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            tryVerify(() => field.textHeight > oneLine)
            const lineStep = field.textHeight - oneLine
            verify(lineStep > 12 && lineStep < 20, "one line: " + lineStep)

            field.text = ""
            tryCompare(field, "textHeight", oneLine)

            make(collapsedField)
            type("a")
            tryCompare(field, "textHeight", Math.max(field.editor.contentHeight + 4, 18), 5000,
                       "the collapsed field adds its inset")
        }

        function test_longTextStopsGrowingAtTheOwnersLimit() {
            make(expandedField)
            for (let line = 0; line < 5; ++line) {
                type("line")
                keyClick(Qt.Key_Return, Qt.ShiftModifier)
            }
            tryVerify(() => field.textHeight > 68)
            compare(field.height, 68)
            verify(field.contentHeight > field.height, "the rest scrolls inside the field")
        }

        function test_ctrlVPastesImagesThroughTheAction_data() {
            return [
                { tag: "image", put: () => TestClipboard.putImage(false), image: true },
                { tag: "image and text", put: () => TestClipboard.putImage(true), image: true },
                { tag: "image file", put: () => TestClipboard.putImageFile(), image: true },
                { tag: "text", put: () => TestClipboard.putText("pasted words"), image: false },
                { tag: "text file", put: () => TestClipboard.putTextFile(), image: false },
            ]
        }

        function test_ctrlVPastesImagesThroughTheAction(data) {
            make(expandedField)
            data.put()
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(pasteSpy.count, data.image ? 1 : 0)
            if (data.image)
                compare(field.text, "", "nothing is inserted")
            if (data.tag === "text")
                compare(field.text, "pasted words")
        }

        function test_collapsedFieldPastesAsAnyEditor() {
            make(collapsedField)
            TestClipboard.putImage(true)
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(pasteSpy.count, 0)
            compare(field.text, "beside the image")
        }

        function test_theMenusPasteIsTheKeysPaste_data() {
            const rows = []
            for (const kind of ["expanded", "collapsed"])
                for (const row of test_ctrlVPastesImagesThroughTheAction_data())
                    rows.push({ tag: kind + ", " + row.tag, kind: kind, put: row.put })
            return rows
        }

        // Paste chosen from the right-click menu does what Ctrl+V does in the same field: in the
        // expanded one an image becomes a pasted image and nothing is inserted.
        function test_theMenusPasteIsTheKeysPaste(data) {
            const component = data.kind === "expanded" ? expandedField : collapsedField
            make(component)
            data.put()
            keyClick(Qt.Key_V, Qt.ControlModifier)
            const byKeys = [pasteSpy.count, field.text]
            make(component)
            data.put()
            findChild(field, "contextMenu").pasteChosen()
            compare([pasteSpy.count, field.text], byKeys)
        }

        function test_cancelCommandReachesOnlyTheCollapsedField() {
            make(collapsedField)
            keyClick(Qt.Key_Period, Qt.ControlModifier)
            compare(cancelSpy.count, 1)
            make(expandedField)
            keyClick(Qt.Key_Period, Qt.ControlModifier)
            compare(cancelSpy.count, 0)
        }

        function test_placeholderFollowsTheThemeTypedTextKeepsItsColour() {
            make(expandedField)
            const placeholder = findChild(field, "placeholder")
            verify(placeholder.visible)
            verify(Qt.colorEqual(placeholder.color, "#71717a"))
            type("x")
            verify(!placeholder.visible)
            verify(Qt.colorEqual(field.editor.color, "white"))
            ThemeManager.appTheme = AppTheme.Light
            verify(Qt.colorEqual(placeholder.color, "#8a8a8a"))
            verify(Qt.colorEqual(field.editor.color, "white"), "the typed text keeps the colour it was made with")
            field.text = ""
            verify(placeholder.visible)
            make(expandedField)
            verify(Qt.colorEqual(field.editor.color, "#1a1a1a"), "a new field takes the theme of now")
        }

        function test_anEmptyFieldShowsItsPlaceholderUnscrolled() {
            for (const component of [collapsedField, expandedField]) {
                make(component)
                compare(field.contentY, 0)
                verify(findChild(field, "placeholder").visible)
            }
        }

        function test_caretIsDrawnInThePrimaryColour() {
            make(expandedField)
            tryVerify(() => field.editor.cursorVisible)
            const caret = findChild(field, "caret")
            tryVerify(() => caret.visible)
            verify(Qt.colorEqual(caret.color, "white"))
            ThemeManager.appTheme = AppTheme.Light
            verify(Qt.colorEqual(caret.color, "#1a1a1a"), "not white on the light theme")
        }

        function test_autoFocus() {
            root.forceActiveFocus()
            field = createTemporaryObject(collapsedField, root, { autoFocus: true })
            tryVerify(() => field.editor.activeFocus)
            root.forceActiveFocus()
            field = createTemporaryObject(collapsedField, root, { autoFocus: false })
            wait(0)
            verify(!field.editor.activeFocus)
            field = createTemporaryObject(expandedField, root)
            wait(0)
            verify(!field.editor.activeFocus)
        }
    }
}
