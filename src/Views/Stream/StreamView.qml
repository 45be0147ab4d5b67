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

    Component.onCompleted: model.appear()

    Connections {
        target: stream.model
        function onScrollRequested(target) {
            // The rows and the unconfirmed lines take their new heights first.
            list.forceLayout()
            if (target === StreamViewModel.LastBlock)
                list.positionViewAtIndex(list.count - 1, ListView.End)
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
