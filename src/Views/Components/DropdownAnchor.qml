import QtQuick
import QtQuick.Window
import Pallwyn

// Opens a dropdown card below a trigger while isOpen is true. Place it behind the trigger, filling
// it; it draws nothing. The card is a frameless tool window of its own that takes no focus,
// right-aligned to the trigger and 4 below it (it may reach beyond the trigger's window and the
// screen). Its content is made from the content component when the card opens, and measured once.
//
// The anchor owns the open flag: a tap on the trigger toggles it (toggleOnTap), rows close the card
// by setting it false, and any left or right press outside the card, in a window of the application,
// of another one or on the desktop, closes it after the press has done its own work. Removing the
// anchor closes its card.
//
//   Item {
//       implicitWidth: 28; implicitHeight: 28
//       SymbolIcon { anchors.centerIn: parent; name: "folder"; size: 11; color: Theme.control }
//       DropdownAnchor {
//           id: folderMenu
//           anchors.fill: parent
//           content: Component {
//               DropdownCardContent {
//                   DropdownActionRow {
//                       icon: "folder"; title: qsTranslate("L", "Open in Finder")
//                       onClicked: { appState.openSessionInFinder(); folderMenu.isOpen = false }
//                   }
//               }
//           }
//       }
//   }
Item {
    id: anchor

    property bool isOpen: false
    property Component content
    // Properties given to the content when it is made (a component in another file reaches the
    // state it shows through them).
    property var contentProperties: ({})
    property bool toggleOnTap: true
    // Space around the card inside its window, for the card's shadow. Presses on that space pass
    // through to what lies beneath (the window takes presses on the card alone), so a press on the
    // shadow closes the card and still does its own work. Above the card there are only the 4 points
    // between it and the trigger: where the window system cannot let presses through, a window
    // reaching over the trigger would take the trigger's own taps (the one that closes the card).
    // Without a compositing manager that space would show black over what lies beside the trigger:
    // the window is then the card alone, and follows as a compositing manager starts or stops.
    readonly property real shadowMargin: DesktopCompositing.active ? 32 : 0
    readonly property real shadowMarginAbove: DesktopCompositing.active ? 4 : 0
    readonly property alias cardWindow: cardWindow

    // The card's own rectangle on the screen while it is open, without its shadow's room.
    function cardRect(): rect {
        if (!cardWindow.visible)
            return Qt.rect(0, 0, 0, 0)
        return Qt.rect(cardWindow.x + shadowMargin, cardWindow.y + shadowMarginAbove,
                       cardWindow.width - 2 * shadowMargin, cardWindow.height - shadowMarginAbove - shadowMargin)
    }

    // Whether the card was open when the current tap on the trigger began: the press itself
    // closes an open card (it is outside it), and the tap then must not open it again.
    property bool openAtPress: false

    function openCard() {
        if (cardWindow.visible || !anchor.Window.window || !anchor.content)
            return
        const card = anchor.content.createObject(cardWindow.contentItem, anchor.contentProperties)
        if (!card)
            return
        cardWindow.card = card
        cardWindow.cardCornerRadius = card.cornerRadius !== undefined ? card.cornerRadius : 0
        card.width = card.implicitWidth
        card.height = card.implicitHeight
        placeCard()
        cardWindow.transientParent = anchor.Window.window
        cardWindow.visible = true
        watcher.active = true
    }

    // The card's window around the card, measured when it opened, with the shadow's room as it is
    // now: the card right-aligned to the trigger and 4 below it.
    function placeCard() {
        const card = cardWindow.card
        const triggerBottomRight = anchor.mapToGlobal(anchor.width, anchor.height)
        card.x = anchor.shadowMargin
        card.y = anchor.shadowMarginAbove
        cardWindow.width = card.width + 2 * anchor.shadowMargin
        cardWindow.height = anchor.shadowMarginAbove + card.height + anchor.shadowMargin
        cardWindow.x = Math.round(triggerBottomRight.x - card.width - anchor.shadowMargin)
        cardWindow.y = Math.round(triggerBottomRight.y + 4 - anchor.shadowMarginAbove)
    }

    function closeCard() {
        watcher.active = false
        if (cardWindow.card) {
            cardWindow.card.destroy()
            cardWindow.card = null
        }
        cardWindow.visible = false
    }

    onIsOpenChanged: isOpen ? openCard() : closeCard()
    onShadowMarginChanged: if (cardWindow.card) placeCard()
    onShadowMarginAboveChanged: if (cardWindow.card) placeCard()
    Window.onWindowChanged: if (isOpen) openCard()
    Component.onCompleted: if (isOpen) openCard()
    Component.onDestruction: closeCard()

    TapHandler {
        enabled: anchor.toggleOnTap
        onPressedChanged: if (pressed) anchor.openAtPress = anchor.isOpen
        onTapped: anchor.isOpen = !anchor.openAtPress
    }

    OutsidePressWatcher {
        id: watcher
        insideWindow: cardWindow
        insideArea: anchor.cardRect()
        onPressedOutside: anchor.isOpen = false
    }

    WindowInputRegion {
        window: cardWindow
        region: cardWindow.card ? Qt.rect(anchor.shadowMargin, anchor.shadowMarginAbove,
                                          cardWindow.card.width, cardWindow.card.height)
                                : Qt.rect(0, 0, 0, 0)
    }

    // Without a compositing manager the window is the card alone, and its corners outside the
    // card's round ones would show black: the window is then cut to the card's shape.
    RoundedWindowMask {
        window: cardWindow
        cornerRadius: cardWindow.cardCornerRadius
    }

    Window {
        id: cardWindow

        property Item card: null
        property real cardCornerRadius: 0

        flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowStaysOnTopHint
        color: "transparent"
        visible: false
    }
}
