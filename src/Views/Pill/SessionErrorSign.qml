import QtQuick
import Pallwyn

// The session's error where the small pill has no room for the banner: the banner's warning sign in
// its orange, 11 by 11. Pressing it asks for the expanded pill, whose banner shows the whole text;
// the text is the sign's accessible name. Nothing at all while the text is empty.
Item {
    id: sign

    property string text

    signal expand()

    visible: text !== ""
    implicitWidth: 11
    implicitHeight: 11

    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    SymbolIcon {
        anchors.centerIn: parent
        name: "exclamationmark.triangle.fill"
        size: 11
        color: Theme.systemOrange
    }

    TapHandler {
        onTapped: sign.expand()
    }
}
