import QtQuick
import Pallwyn

// A square icon button of the pills: one symbol centred in a HoverButton (radius 7, 28 by 28
// unless set). A disabled button draws its symbol faded.
//
//   PillIconButton { symbol: "gearshape"; symbolSize: 14; onClicked: ... }
HoverButton {
    id: button

    property string symbol
    property real symbolSize: 13
    property int symbolWeight: Font.Normal
    property color symbolColor: Theme.control

    cornerRadius: 7
    size: 28

    SymbolIcon {
        name: button.symbol
        size: button.symbolSize
        weight: button.symbolWeight
        color: button.symbolColor
        opacity: button.enabled ? 1 : 0.35
    }
}
