import QtQuick
import QtQuick.Layouts
import Pallwyn

// The frame the settings and export pages share, 380 wide and as high as the panel: the title
// and a close button, a hairline, the scrolling body, whose lower edge fades into the page colour
// while more of it lies below, and under it the page's footer, if any. The frame has no
// background of its own: the panel's shows through.
//
// The body scrolls vertically, without scroll indicators: first the page's body content (inset 18
// at the sides and 14 above), then the rows of model, if any, then 20 of space and the 1-point
// sentinel whose bottom edge tells how far the content reaches below the visible part (the export
// page asks for another 20 after its rows, rowsTrailingSpace).
//
//   PageFrame {
//       title: qsTranslate("L", "Settings")
//       onCloseRequested: page.dismissed()
//       ColumnLayout { width: parent.width; ... }   // the body content
//   }
Item {
    id: frame

    property string title
    // The page's body content: the items declared inside the frame, in a column as wide as the
    // frame less 36.
    default property alias bodyContent: body.data
    // Rows under the body content; the delegate is as wide as the frame and insets itself.
    property alias model: scrollArea.model
    property alias delegate: scrollArea.delegate
    // The page's footer, under the body area.
    property alias footer: footerHolder.data
    // Empty space the page wants after its rows, before the frame's own 20 at the end.
    property real rowsTrailingSpace: 0
    readonly property alias scrollArea: scrollArea

    // The bottom edge of the content (the sentinel's) in the scroll area's own coordinates, and
    // the visible height: what the fade is made of.
    readonly property real sentinelBottomY: scrollArea.originY + scrollArea.contentHeight - scrollArea.contentY
    readonly property real scrollFrameHeight: scrollArea.height
    readonly property real fadeOpacity: PageFrameRules.fadeOpacity(scrollFrameHeight, sentinelBottomY)

    signal closeRequested()

    implicitWidth: 380

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 10
            Layout.bottomMargin: 14
            spacing: 8

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: frame.title
                font: Theme.pallwynHeading
                color: Theme.primary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }

            HoverButton {
                objectName: "closeButton"
                Accessible.name: "Close"
                cornerRadius: 7
                size: 28
                onClicked: frame.closeRequested()
                SymbolIcon { name: "xmark"; size: 14; weight: Font.Medium; color: Theme.secondary }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }

        Item {
            id: bodyArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: scrollArea
                objectName: "scrollArea"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true

                // A page without rows of its own gets one empty row: a list with no rows sends its
                // view back to the top at every layout, so a body growing or shrinking under the
                // reader (a caption taking a second line) would lose their place.
                model: 1
                delegate: Item {}

                // The body content scrolls with the rows: it lives in the header, which is made
                // by the list, so it is put there below.
                header: Item {}
                // The page's space after its rows, 20 of space under the content, then the
                // sentinel: its height is set below.
                footer: Item {}
            }

            Column {
                id: body
                parent: scrollArea.headerItem
                x: 18
                y: 14
                width: frame.width - 36
            }

            // The header follows the body's height. The list keeps its rows where they are and
            // moves the header's top instead, so the reader's place (how far below the top the
            // view is) is put back at once, within what the new height allows: a caption taking a
            // second line does not move what the reader is looking at.
            function fitHeaderToBody() {
                const header = scrollArea.headerItem
                if (header === null || header.height === body.height + 14)
                    return
                const place = scrollArea.contentY - scrollArea.originY
                header.height = body.height + 14
                scrollArea.forceLayout()
                const farthest = Math.max(0, scrollArea.contentHeight - scrollArea.height)
                scrollArea.contentY = scrollArea.originY + Math.min(place, farthest)
            }

            Connections {
                target: body
                function onHeightChanged() { bodyArea.fitHeaderToBody() }
            }

            Connections {
                target: scrollArea
                function onHeaderItemChanged() { bodyArea.fitHeaderToBody() }
            }

            Binding {
                when: scrollArea.footerItem !== null
                target: scrollArea.footerItem
                property: "height"
                value: frame.rowsTrailingSpace + 21
            }

            // Drawn over the rows but takes no clicks: they reach the rows beneath.
            Rectangle {
                objectName: "bottomFade"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 32
                opacity: frame.fadeOpacity
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.withOpacity(Theme.surface, 0) }
                    GradientStop { position: 1; color: Theme.surface }
                }
            }
        }

        Item {
            id: footerHolder
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
            visible: children.length > 0
        }
    }
}
