import QtQuick
import QtQuick.Controls.Basic
import Pallwyn

// The toolkit's small indeterminate spinner (16 by 16) drawn at 0.7 of its size about its centre,
// in the theme's secondary colour; it keeps its 16-point frame.
BusyIndicator {
    implicitWidth: 16
    implicitHeight: 16
    padding: 0
    scale: 0.7
    running: visible
    palette.dark: Theme.secondary
}
