import QtQuick
import Pallwyn

// The live transcript: one row per block (speech paragraphs, typed notes, agent notes, image
// markers), the unconfirmed speech faintly below them, one line per source, and "Listening..." in
// the middle while a session records and nothing is there yet. It keeps the newest content in view
// as its model asks; nothing here animates. Rows are laid out only when they come into view, and a
// segment that joins the last paragraph lays out that row alone.
Item {
    id: stream

    required property StreamViewModel model

    // The view comes on screen with the first frame drawn after it was made, once its page has been
    // laid out in the panel's frame: the list has its height then, the error banner's taken. When
    // the view is made, the list is not laid out yet, and no later change of its height scrolls.
    property bool laidOut: false
    Connections {
        target: stream.Window.window
        enabled: !stream.laidOut
        function onAfterAnimating() {
            stream.laidOut = true
            stream.model.appear()
        }
    }

    Connections {
        target: stream.model
        function onScrollRequested(target) {
            // The rows and the unconfirmed lines take their new heights first.
            list.forceLayout()
            if (target === StreamViewModel.LastBlock)
                stream.showBottomOfLastRow()
            else if (target !== StreamViewModel.None)
                stream.showBottomOf(list.footerItem.y + (list.footerItem as PartialLines).linesBottom)
        }
    }

    // Scrolls so that y (in the list's content) is the bottom of the visible area, as far as the
    // content reaches: the list's bottom padding stays below it, as a row's padding does.
    function showBottomOf(y: real) {
        const top = list.originY
        const lowest = Math.max(top, list.originY + list.contentHeight - list.height)
        list.contentY = Math.min(Math.max(y - list.height, top), lowest)
    }

    // The last row is made first where it is not yet; the list's own positioning goes by extents
    // that lag behind a row that took its height as it was made, so its bottom edge is brought to
    // the visible bottom by where it stands.
    function showBottomOfLastRow() {
        list.positionViewAtIndex(list.count - 1, ListView.End)
        const row = list.itemAtIndex(list.count - 1) as Item
        if (row !== null)
            showBottomOf(row.y + row.height)
    }

    ListeningIndicator {
        anchors.centerIn: parent
        visible: stream.model.showsListening
    }

    ListView {
        id: list
        objectName: "rows"
        anchors.fill: parent
        clip: true
        model: stream.model.blocks
        // Each row keeps the spacing of 6 above itself, so that a row showing nothing takes none:
        // the list's padding of 12 above its first block is this 6 and that row's 6.
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        header: Item { height: 6 }
        // The footer and the rows reach this file's ids from inside their components, which the
        // lint of Qt 6.4 does not follow. Binding them (pragma ComponentBehavior: Bound) would, but
        // Qt 6.4's list cannot create a bound footer, so that check is off for them.
        // qmllint disable unqualified
        footer: PartialLines {
            width: list.width
            micText: stream.model.micPartialText
            deviceText: stream.model.devicePartialText
            // The stack's spacing of 6 between the last block and the first line, or with the
            // header's 6 the list's padding of 12 above a first line.
            spacingAbove: 6
        }
        delegate: StreamRow {
            width: list.width
        }
        // qmllint enable unqualified
    }
}
