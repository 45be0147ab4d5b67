import QtQuick
import QtQuick.Layouts
import Pallwyn

// The rule between two rows of a dropdown card: 1 high, 10 in from each side.
Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: 10
    Layout.rightMargin: 10
    implicitHeight: 1
    color: Theme.divider
}
